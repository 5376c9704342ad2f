#pragma once

#include "host/core/api/Privilege.h"
#include "host/core/db/DatabaseEnums.h"

#include <QList>

#include <memory>

namespace vantor {
namespace common {

class IEntityService;

// The access levels that administrator groups hold on privileges, kept in the
// table "AdminGroupPrivilege" (admin_group_id, privilege, access_level) of the
// entity service's database. A group without a row holds level None.
class AdminPrivilegeStore
{
public:
    // Creates the table when it is missing. Throws when the database fails.
    explicit AdminPrivilegeStore(std::shared_ptr<IEntityService> entityService);

    // Sets the group's level on the privilege (None removes the row).
    void grant(int adminGroupId, Privilege const& privilege, db::AdminPrivilegeAccessLevel level);
    db::AdminPrivilegeAccessLevel level(int adminGroupId, Privilege const& privilege) const;
    // The highest level that any of the groups holds; None for no groups.
    db::AdminPrivilegeAccessLevel highestLevel(QList<int> const& adminGroupIds, Privilege const& privilege) const;

private:
    std::shared_ptr<IEntityService> entityService_;
};

} // namespace common
} // namespace vantor
