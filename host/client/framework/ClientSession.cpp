/*
 * Answers privilege questions for an administrator. It finds the administrator's record by user
 * name, collects the ids of the groups that act for the company, and asks the privilege store for
 * the highest level those groups hold.
 */
#include "host/client/framework/ClientSession.h"

#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/AuthorizationHelper.h"

#include <QDebug>

namespace vantor {
namespace client {

ClientSession::ClientSession(std::shared_ptr<common::IEntityService> entityService, QString userName, int companyId)
    : entityService_(std::move(entityService)), userName_(std::move(userName)), companyId_(companyId)
{
}

ClientSession::~ClientSession() = default;

bool ClientSession::hasPrivilege(common::Privilege const& privilege, int accessLevel) const
{
    // Without a service nothing is granted. With a service, a level of zero or less is granted
    // without reading the store.
    if (!entityService_ || accessLevel <= 0)
        return entityService_ != nullptr;
    try {
        auto admin = common::AuthorizationHelper::getAdmin(entityService_, userName_);
        if (!admin)
            return false;
        QList<int> groupIds;
        for (auto const& group : common::AuthorizationHelper::getAdminGroups(admin, companyId_))
            groupIds << group->getId();
        const auto level = common::AdminPrivilegeStore(entityService_).highestLevel(groupIds, privilege);
        // Compares the stored level as an integer: a stored level of 2 satisfies an accessLevel of
        // 1 or 2, but not 3.
        return static_cast<int>(level) >= accessLevel;
    } catch (std::exception const& e) {
        // A store that cannot be read grants nothing.
        qWarning() << "Privilege check failed:" << e.what();
        return false;
    }
}

} // namespace client
} // namespace vantor
