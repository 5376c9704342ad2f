/*
 * Decides, per remote call of the plug-in's API service, whether the caller may run it. Every
 * configuration call goes through one helper that asks the base for the admin privilege of the
 * users-and-departments page at a given level. The worker import checks only that the caller
 * context is valid.
 */
#include "common/SelvaranAPIServiceAuthorizator.h"

#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"

#include <typeinfo>

namespace vantor {
namespace common {

SelvaranAPIServiceAuthorizator::SelvaranAPIServiceAuthorizator(std::shared_ptr<IEntityService> entityService)
    : AuthorizatorBase(std::move(entityService))
{
}

SelvaranAPIServiceAuthorizator::~SelvaranAPIServiceAuthorizator() = default;

bool SelvaranAPIServiceAuthorizator::requirePagePrivilege(CallerContext const& context,
                                                          db::AdminPrivilegeAccessLevel level) const
{
    // The privilege is keyed by the page interface's type info, so all four configuration calls
    // check the same privilege and differ only in level.
    return requireAdminPrivilege(context, Privilege(typeid(IUsersAndDepartmentsPage)), level);
}

bool SelvaranAPIServiceAuthorizator::getConfig(CallerContext context)
{
    return requirePagePrivilege(context, db::AdminPrivilegeAccessLevel::Read);
}

bool SelvaranAPIServiceAuthorizator::synchronizeDataWithHfes(CallerContext context)
{
    return requirePagePrivilege(context, db::AdminPrivilegeAccessLevel::Read);
}

// The configuration being saved is not inspected; the Write level alone decides.
bool SelvaranAPIServiceAuthorizator::saveConfig(CallerContext context, UserDataResponse)
{
    return requirePagePrivilege(context, db::AdminPrivilegeAccessLevel::Write);
}

// The HFE id is not inspected: any HFE's check needs the same Write level.
bool SelvaranAPIServiceAuthorizator::doHfeHealthCheck(CallerContext context, int)
{
    return requirePagePrivilege(context, db::AdminPrivilegeAccessLevel::Write);
}

// The posted list plays no part, so an empty list passes or fails just as a full one would.
bool SelvaranAPIServiceAuthorizator::WorkerDataProxy(CallerContext context, QList<backend::SelvaranWorkerData>)
{
    // Only a caller the host authenticated: the worker import creates and activates
    // users, so an anonymous poster must not reach it.
    return context.isValid();
}

} // namespace common
} // namespace vantor
