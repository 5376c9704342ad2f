#pragma once

#include "host/core/api/CallerContext.h"
#include "host/core/api/Privilege.h"
#include "host/core/db/DatabaseEnums.h"

#include <memory>
#include <mutex>

namespace vantor {
namespace common {

class AdminPrivilegeStore;
class IEntityService;

// Base of the host's authorizators: answers whether a caller holds a privilege.
class AuthorizatorBase
{
public:
    explicit AuthorizatorBase(std::shared_ptr<IEntityService> entityService);
    virtual ~AuthorizatorBase();

    // True when the context is valid, names an administrator, and one of the
    // administrator's groups that act for the context's company holds the privilege
    // at `level` or above (the privilege table of AdminPrivilegeStore; Write
    // includes Read). Any failure of the lookup refuses; nothing is thrown.
    bool requireAdminPrivilege(CallerContext const& context, Privilege const& privilege,
                               db::AdminPrivilegeAccessLevel level) const;

    std::shared_ptr<IEntityService> getEntityService() const { return entityService_; }

private:
    // The privilege table, made (and its table created) at the first check that
    // succeeds in making it, not at every check.
    std::shared_ptr<AdminPrivilegeStore> privilegeStore() const;

    std::shared_ptr<IEntityService> entityService_;
    mutable std::mutex privilegeStoreMutex_;
    mutable std::shared_ptr<AdminPrivilegeStore> privilegeStore_;
};

} // namespace common
} // namespace vantor
