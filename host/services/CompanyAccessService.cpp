/*
 * Decides whether an administrator may act for a company, reading the administrator's groups
 * through the entity service.
 */
#include "host/services/CompanyAccessService.h"

#include "host/api/AuthorizationHelper.h"
#include "host/services/IEntityService.h"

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
    const auto groups = admin->getAdminGroups();
    if (groups.isEmpty())
        return false;
    // "unlimited" means some group manages no company, "limited" that some group lists companies,
    // and "manages" that a listed company has this id; null groups set none of them.
    bool limited = false;
    bool unlimited = false;
    bool manages = false;
    for (auto const& group : groups) {
        if (!group)
            continue;
        const auto companies = group->getManagedCompanies();
        if (companies.isEmpty()) {
            unlimited = true;
            continue;
        }
        limited = true;
        for (auto const& company : companies)
            if (company && company->getId() == companyId)
                manages = true;
    }
    // Example: one group lists company 3 and another lists none. Then 3 gives true, because a
    // group is unlimited, while -1 gives false, because a group is limited.
    if (companyId == -1)
        return unlimited && !limited;
    return unlimited || manages;
}

} // namespace backend
} // namespace vantor
