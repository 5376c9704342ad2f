#include "plugin/ServerForeignModuleProvider.h"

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
class EntityCacheService;
class IAuthenticationService;
class IEntityService;
} // namespace common
namespace backend {
class ICompanyAccessService;
} // namespace backend
} // namespace vantor

namespace vantor {
namespace server {
namespace selvaran_plugin {

ForeignModuleProvider::~ForeignModuleProvider() = default;

void ForeignModuleProvider::operator()(ioc::Binder& binder)
{
    using common::svctag::MainInjector;
    binder.bind<vexo::common::AsyncTaskService>().toProvider<common::ForeignInjectionProvider<vexo::common::AsyncTaskService, MainInjector>()>();
    binder.bind<common::IEntityService>().toProvider<common::ForeignInjectionProvider<common::IEntityService, MainInjector>()>();
    binder.bind<common::EntityCacheService>().toProvider<common::ForeignInjectionProvider<common::EntityCacheService, MainInjector>()>();
    binder.bind<common::IAuthenticationService>().toProvider<common::ForeignInjectionProvider<common::IAuthenticationService, MainInjector>()>();
    binder.bind<backend::ICompanyAccessService>().toProvider<common::ForeignInjectionProvider<backend::ICompanyAccessService, MainInjector>()>();
}

} // namespace selvaran_plugin
} // namespace server
} // namespace vantor
