#include "plugin/LocalForeignModuleProvider.h"

#include "host/api/AuthorizatorRegistrar.h"
#include "host/services/EntityCacheService.h"
#include "host/services/IEntityService.h"
#include "host/tasks/AsyncTaskService.h"
#include "plugin/ForeignInjectionProvider.h"

namespace vantor {
namespace local {
namespace selvaran_plugin {

ForeignModuleProvider::~ForeignModuleProvider() = default;

void ForeignModuleProvider::operator()(ioc::Binder& binder)
{
    common::bindForeign<vexo::common::AsyncTaskService, common::IEntityService, common::EntityCacheService,
                        common::AuthorizatorRegistrar>(binder);
}

} // namespace selvaran_plugin
} // namespace local
} // namespace vantor
