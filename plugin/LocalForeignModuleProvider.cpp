#include "plugin/LocalForeignModuleProvider.h"

#include "di/Binder.h"
#include "host/plugin/ServiceTags.h"
#include "plugin/ForeignInjectionProvider.h"

namespace vexo {
namespace common {
class AsyncTaskService;
} // namespace common
} // namespace vexo
namespace vantor {
namespace common {
class AuthorizatorRegistrar;
class EntityCacheService;
class IEntityService;
} // namespace common
} // namespace vantor

namespace vantor {
namespace local {
namespace selvaran_plugin {

ForeignModuleProvider::~ForeignModuleProvider() = default;

void ForeignModuleProvider::operator()(ioc::Binder& binder)
{
    using common::svctag::MainInjector;
    binder.bind<vexo::common::AsyncTaskService>().toProvider<common::ForeignInjectionProvider<vexo::common::AsyncTaskService, MainInjector>()>();
    binder.bind<common::IEntityService>().toProvider<common::ForeignInjectionProvider<common::IEntityService, MainInjector>()>();
    binder.bind<common::EntityCacheService>().toProvider<common::ForeignInjectionProvider<common::EntityCacheService, MainInjector>()>();
    binder.bind<common::AuthorizatorRegistrar>().toProvider<common::ForeignInjectionProvider<common::AuthorizatorRegistrar, MainInjector>()>();
}

} // namespace selvaran_plugin
} // namespace local
} // namespace vantor
