/*
 * Looks up an administrator by exact user name and picks its groups for a company; an empty name,
 * no entity service or no administrator gives an empty answer.
 */
#include "host/api/AuthorizationHelper.h"

namespace vantor {
namespace common {

std::shared_ptr<db::Administrator> AuthorizationHelper::getAdmin(std::shared_ptr<IEntityService> const& entityService,
                                                                 QString const& userName)
{
    if (!entityService || userName.isEmpty())
        return nullptr;
    return entityService->getOne<db::Administrator>(
        SubjectPredicate<db::Administrator>(PredicateOperator::Equal, db::Administrator::Username, userName));
}

QList<std::shared_ptr<db::AdminGroup>> AuthorizationHelper::getAdminGroups(
    std::shared_ptr<db::Administrator> const& admin, int companyId)
{
    QList<std::shared_ptr<db::AdminGroup>> groups;
    if (!admin)
        return groups;
    for (auto const& group : admin->getAdminGroups()) {
        if (!group)
            continue;
        // Company -1 takes every non-null group without looking at the companies it manages.
        if (companyId == -1) {
            groups << group;
            continue;
        }
        for (auto const& company : group->getManagedCompanies()) {
            if (company && company->getId() == companyId) {
                groups << group;
                // Stops at the first match, so a group appears once even if it lists the company
                // twice.
                break;
            }
        }
    }
    return groups;
}

} // namespace common
} // namespace vantor
