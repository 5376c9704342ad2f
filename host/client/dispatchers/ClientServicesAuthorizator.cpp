/*
 * Decides which client-service calls an administrator may make, from their group's page privileges
 * checked through AuthorizatorBase. The dialog-specific checks are built on the publishing and
 * upload checks.
 */
#include "host/client/dispatchers/ClientServicesAuthorizator.h"

#include "host/core/api/IGuestSettingsPage.h"
#include "host/core/api/IPublishCardsPage.h"
#include "host/core/api/IUploadPage.h"
#include "host/core/api/Privilege.h"

#include <typeinfo>

namespace vantor {
namespace common {

ClientServicesAuthorizator::ClientServicesAuthorizator(std::shared_ptr<IEntityService> entityService)
    : AuthorizatorBase(std::move(entityService))
{
}

ClientServicesAuthorizator::~ClientServicesAuthorizator() = default;

// Either page's privilege at the requested level is enough; the guest-settings page is asked only
// when the card-publishing page fails.
bool ClientServicesAuthorizator::publishing(CallerContext const& context, db::AdminPrivilegeAccessLevel level) const
{
    return requireAdminPrivilege(context, Privilege(typeid(IPublishCardsPage)), level) ||
           requireAdminPrivilege(context, Privilege(typeid(IGuestSettingsPage)), level);
}

bool ClientServicesAuthorizator::upload(CallerContext const& context, db::AdminPrivilegeAccessLevel level) const
{
    return requireAdminPrivilege(context, Privilege(typeid(IUploadPage)), level);
}

bool ClientServicesAuthorizator::getDataForEditVisitorDialog(CallerContext const& context) const
{
    return publishing(context, db::AdminPrivilegeAccessLevel::Read);
}

bool ClientServicesAuthorizator::saveDataForEditVisitorDialog(CallerContext const& context,
                                                              bool uploadImmediately) const
{
    // A save needs the publishing right for writing; the upload right is asked only when
    // uploadImmediately is true, so with false it is never checked.
    return publishing(context, db::AdminPrivilegeAccessLevel::Write) &&
           (!uploadImmediately || upload(context, db::AdminPrivilegeAccessLevel::Write));
}

} // namespace common
} // namespace vantor
