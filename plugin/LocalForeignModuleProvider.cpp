/*
 * Binds the four host services that the in-process proxy's constructor takes besides the core
 * service. Each is fetched from the host's main injector whenever it is injected.
 */
#include "plugin/LocalForeignModuleProvider.h"

#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/IEntityService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "plugin/ForeignInjectionProvider.h"

namespace vantor {
namespace local {
namespace selvaran_plugin {

ForeignModuleProvider::~ForeignModuleProvider() = default;

void ForeignModuleProvider::operator()(ioc::Binder& binder)
{
    // The list matches the proxy constructor's parameters after the core service, so every
    // argument of that binding can be resolved.
    common::bindForeign<vexo::common::AsyncTaskService, common::IEntityService, common::EntityCacheService,
                        common::AuthorizatorRegistrar>(binder);
}

} // namespace selvaran_plugin
} // namespace local
} // namespace vantor
