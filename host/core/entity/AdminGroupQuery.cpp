/*
 * Finds which of an administrator's groups act for a given company, reading through the entity
 * service passed to the constructor. The list method walks the administrator's groups once and
 * sorts each into groups that manage the company and groups that manage no company. The
 * single-group method takes the head of that list.
 */
#include "host/core/entity/AdminGroupQuery.h"

#include "host/core/entity/Entities.h"
#include "host/core/services/IEntityService.h"

#include <stdexcept>

namespace vantor {
namespace db {

AdminGroupQuery::AdminGroupQuery(std::shared_ptr<common::IEntityService> entityService)
    : entityService_(std::move(entityService))
{
    // A null service throws at once, so the query methods can use entityService_ without checking
    // it.
    if (!entityService_)
        throw std::invalid_argument("AdminGroupQuery needs an entity service.");
}

QList<std::shared_ptr<AdminGroup>> AdminGroupQuery::getAdminGroupsForCompanyAdmin(common::Integer adminId,
                                                                                 common::Integer companyId,
                                                                                 common::Boolean namedOnly)
{
    QList<std::shared_ptr<AdminGroup>> managing;
    // Groups that manage no company are kept apart so they follow every matching group, whatever
    // order the host returns.
    QList<std::shared_ptr<AdminGroup>> unlimited;
    auto admin = entityService_->getById<Administrator>(adminId.value);
    if (!admin)
        return managing;
    for (auto const& group : admin->getAdminGroups()) {
        if (!group)
            continue;
        const auto companies = group->getManagedCompanies();
        if (companies.isEmpty()) {
            unlimited << group;
            continue;
        }
        for (auto const& company : companies) {
            // A companyId of -1 matches no managed company. For example, a group managing
            // companies 5 and 7 joins managing for companyId 7 but for neither list with -1.
            if (company && companyId.value != -1 && company->getId() == companyId.value) {
                managing << group;
                // The break adds a group only once, even if the company appears twice among its
                // managed companies.
                break;
            }
        }
    }
    if (!namedOnly.value)
        managing << unlimited;
    return managing;
}

std::shared_ptr<AdminGroup> AdminGroupQuery::getAdminGroupForCompanyAdmin(common::Integer adminId,
                                                                         common::Integer companyId,
                                                                         common::Boolean namedOnly)
{
    const auto groups = getAdminGroupsForCompanyAdmin(adminId, companyId, namedOnly);
    // Because of the list's order, a group that names the company wins over one that manages none.
    return groups.isEmpty() ? nullptr : groups.first();
}

} // namespace db
} // namespace vantor
