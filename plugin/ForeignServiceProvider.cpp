#include "plugin/ForeignServiceProvider.h"

#include "di/Binder.h"
#include "host/plugin/ServiceTags.h"
#include "plugin/ForeignInjectionProvider.h"

namespace vantor {
namespace common {
class IEntitySignalService;
class IEventControlService;
class ILifecycleService;
class IUsersAPIService;
} // namespace common
namespace backend {
class IBackendServiceBundle;
namespace selvaran_plugin {

ForeignServiceProvider::~ForeignServiceProvider() = default;

void ForeignServiceProvider::operator()(ioc::Binder& binder)
{
    using common::svctag::MainInjector;
    binder.bind<IBackendServiceBundle>()
        .toProvider<common::ForeignInjectionProvider<IBackendServiceBundle, MainInjector>()>();
    binder.bind<common::ILifecycleService>()
        .toProvider<common::ForeignInjectionProvider<common::ILifecycleService, MainInjector>()>();
    binder.bind<common::IEventControlService>()
        .toProvider<common::ForeignInjectionProvider<common::IEventControlService, MainInjector>()>();
    binder.bind<common::IUsersAPIService>()
        .toProvider<common::ForeignInjectionProvider<common::IUsersAPIService, MainInjector>()>();
    binder.bind<common::IEntitySignalService>()
        .toProvider<common::ForeignInjectionProvider<common::IEntitySignalService, MainInjector>()>();
}

} // namespace selvaran_plugin
} // namespace backend
} // namespace vantor
