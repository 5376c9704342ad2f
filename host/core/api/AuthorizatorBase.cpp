/*
 * Decides whether a caller holds a privilege at a given level. It resolves the caller's
 * administrator and the groups acting for its company through AuthorizationHelper. It then asks a
 * lazily built AdminPrivilegeStore for the highest level those groups hold.
 */
#include "host/core/api/AuthorizatorBase.h"

#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/AuthorizationHelper.h"
#include "host/core/services/IEntityService.h"

#include <QDebug>

#include <exception>

namespace vantor {
namespace common {

AuthorizatorBase::AuthorizatorBase(std::shared_ptr<IEntityService> entityService)
    : entityService_(std::move(entityService))
{
}

AuthorizatorBase::~AuthorizatorBase() = default;

std::shared_ptr<AdminPrivilegeStore> AuthorizatorBase::privilegeStore() const
{
    std::lock_guard<std::mutex> lock(privilegeStoreMutex_);
    // If construction throws, the member stays null and the next check tries again. The mutex
    // keeps two threads from building two stores.
    if (!privilegeStore_)
        privilegeStore_ = std::make_shared<AdminPrivilegeStore>(entityService_);
    return privilegeStore_;
}

bool AuthorizatorBase::requireAdminPrivilege(CallerContext const& context, Privilege const& privilege,
                                             db::AdminPrivilegeAccessLevel level) const
{
    if (!context.isValid() || !entityService_)
        return false;
    try {
        auto admin = AuthorizationHelper::getAdmin(entityService_, context.userName);
        if (!admin)
            return false;
        QList<int> groupIds;
        for (auto const& group : AuthorizationHelper::getAdminGroups(admin, context.companyId))
            groupIds << group->getId();
        const auto held = privilegeStore()->highestLevel(groupIds, privilege);
        // The comparison relies on the access-level enum's numeric order, a higher value granting
        // more.
        return static_cast<int>(held) >= static_cast<int>(level);
    } catch (std::exception const& error) {
        qWarning() << "Privilege check failed, access refused:" << error.what();
    }
    return false;
}

} // namespace common
} // namespace vantor
