/*
 * Decides whether a caller may act for a company by finding its administrator record through the
 * entity service and checking that record's groups. A specific company id is settled by
 * AuthorizationHelper::getAdminGroups, while -1 needs an administrator whose groups are all
 * unlimited. An invalid context or an unknown user always gets false.
 */
#include "host/core/services/CompanyAccessService.h"

#include "host/core/api/AuthorizationHelper.h"
#include "host/core/services/IEntityService.h"

namespace vantor {
namespace backend {

ICompanyAccessService::~ICompanyAccessService() = default;

CompanyAccessService::CompanyAccessService(std::shared_ptr<common::IEntityService> entityService)
    : entityService_(std::move(entityService))
{
}

CompanyAccessService::~CompanyAccessService() = default;

bool CompanyAccessService::canAccessCompany(common::CallerContext const& context, int companyId)
{
    if (!context.isValid())
        return false;
    return canAccessCompany(context.userName, companyId);
}

bool CompanyAccessService::canAccessCompany(QString const& userName, int companyId)
{
    const auto admin = common::AuthorizationHelper::getAdmin(entityService_, userName);
    if (!admin)
        return false;
    // Any id other than -1, including 0, goes to the per-company group lookup.
    if (companyId != -1)
        return !common::AuthorizationHelper::getAdminGroups(admin, companyId).isEmpty();
    // Every company: only an administrator none of whose groups is limited to companies.
    const auto groups = admin->getAdminGroups();
    // With no groups the loop below would return true, so the empty case is refused first.
    if (groups.isEmpty())
        return false;
    for (auto const& group : groups)
        if (group && !group->getManagedCompanies().isEmpty())
            return false;
    return true;
}

} // namespace backend
} // namespace vantor
