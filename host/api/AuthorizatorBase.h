#pragma once

#include "host/api/CallerContext.h"
#include "host/api/Privilege.h"
#include "host/db/DatabaseEnums.h"

#include <memory>

namespace vantor {
namespace common {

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
    std::shared_ptr<IEntityService> entityService_;
};

} // namespace common
} // namespace vantor
