/*
 * Binds into the server-side injector, through bindForeign, the five host services the dispatcher
 * and the route use: the task service, entity and entity-cache services, authentication and
 * company access. Only types are named here, so the injector resolves each from the host.
 */
#include "plugin/ServerForeignModuleProvider.h"

#include "host/net/auth/IAuthenticationService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/ICompanyAccessService.h"
#include "host/core/services/IEntityService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "plugin/ForeignInjectionProvider.h"

namespace vantor {
namespace server {
namespace selvaran_plugin {

ForeignModuleProvider::~ForeignModuleProvider() = default;

void ForeignModuleProvider::operator()(ioc::Binder& binder)
{
    common::bindForeign<vexo::common::AsyncTaskService, common::IEntityService, common::EntityCacheService,
                        common::IAuthenticationService, backend::ICompanyAccessService>(binder);
}

} // namespace selvaran_plugin
} // namespace server
} // namespace vantor
