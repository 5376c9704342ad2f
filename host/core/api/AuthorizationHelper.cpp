/*
 * Looks up an administrator by user name and the groups that act for a company, and lets a
 * CallScope memoize these answers per thread. Opening a scope pushes a fresh Memo onto a
 * thread-local chain through openMemo. getAdmin, getAdminGroups and getGroupsManaging first search
 * the innermost memo; on a miss they read the entity service and record the answer there. Closing
 * a scope deletes its memo, so later look-ups read again.
 */
#include "host/core/api/AuthorizationHelper.h"

#include <vector>

namespace vantor {
namespace common {

// Entries are searched linearly. A recorded empty admin answers a repeated miss without another
// read.
struct AuthorizationHelper::CallScope::Memo {
    struct Admin {
        IEntityService const* entityService;
        QString userName;
        std::shared_ptr<db::Administrator> admin; // empty: there is none
    };
    struct Groups {
        std::shared_ptr<db::Administrator> admin;
        int companyId;
        // Keeps the company-admin query's answers apart from getGroupsManaging's answers for the
        // same administrator and company.
        bool companyAdminQuery;
        QList<std::shared_ptr<db::AdminGroup>> groups;
    };
    std::vector<Admin> admins;
    std::vector<Groups> groups;
};

namespace {
// Points to the innermost open scope's memo on this thread. It is null when no scope is open, and
// then nothing is remembered.
thread_local AuthorizationHelper::CallScope::Memo* openMemo = nullptr;
}

// The new memo becomes the innermost one, and the one it was opened inside is kept for when it
// closes.
AuthorizationHelper::CallScope::CallScope() : memo_(new Memo), previous_(openMemo)
{
    openMemo = memo_;
}

AuthorizationHelper::CallScope::~CallScope()
{
    close();
}

void AuthorizationHelper::CallScope::close()
{
    if (!memo_)
        return;
    // Only the innermost scope hands the thread back to the scope it opened inside; the memo is
    // deleted either way.
    if (openMemo == memo_)
        openMemo = previous_;
    delete memo_;
    memo_ = nullptr;
}

std::shared_ptr<db::Administrator> AuthorizationHelper::getAdmin(std::shared_ptr<IEntityService> const& entityService,
                                                                 QString const& userName)
{
    if (!entityService || userName.isEmpty())
        return nullptr;
    if (openMemo) {
        for (auto const& known : openMemo->admins)
            if (known.entityService == entityService.get() && known.userName == userName)
                return known.admin;
    }
    auto admin = entityService->getOne<db::Administrator>(
        SubjectPredicate<db::Administrator>(PredicateOperator::Equal, db::Administrator::Username, userName));
    if (openMemo)
        openMemo->admins.push_back({entityService.get(), userName, admin});
    return admin;
}

QList<std::shared_ptr<db::AdminGroup>> AuthorizationHelper::getAdminGroups(
    std::shared_ptr<db::Administrator> const& admin, int companyId)
{
    if (!admin)
        return {};
    auto entityService = admin->getEntityService();
    // Without the company-admin query the answer comes from the administrator's own groups,
    // memoized under the other flag.
    if (!entityService || !entityService->usesCompanyAdminQuery())
        return getGroupsManaging(admin, companyId);
    if (openMemo) {
        for (auto const& known : openMemo->groups)
            if (known.admin == admin && known.companyId == companyId && known.companyAdminQuery)
                return known.groups;
    }
    const auto groups = db::AdminGroupQuery(entityService)
                            .getAdminGroupsForCompanyAdmin(Integer(admin->getId()), Integer(companyId), Boolean(false));
    if (openMemo)
        openMemo->groups.push_back({admin, companyId, true, groups});
    return groups;
}

QList<std::shared_ptr<db::AdminGroup>> AuthorizationHelper::getGroupsManaging(
    std::shared_ptr<db::Administrator> const& admin, int companyId)
{
    QList<std::shared_ptr<db::AdminGroup>> groups;
    if (!admin)
        return groups;
    if (openMemo) {
        for (auto const& known : openMemo->groups)
            if (known.admin == admin && known.companyId == companyId && !known.companyAdminQuery)
                return known.groups;
    }
    for (auto const& group : admin->getAdminGroups()) {
        if (!group)
            continue;
        // Example: with companyId -1 every non-null group is taken. With 7, a group whose managed
        // companies include 7 is taken once, however often 7 is listed.
        if (companyId == -1) {
            groups << group;
            continue;
        }
        for (auto const& company : group->getManagedCompanies()) {
            if (company && company->getId() == companyId) {
                groups << group;
                break;
            }
        }
    }
    if (openMemo)
        openMemo->groups.push_back({admin, companyId, false, groups});
    return groups;
}

} // namespace common
} // namespace vantor
