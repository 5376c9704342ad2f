#include "plugin/RemoteForeignModuleProvider.h"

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
class ServerControlService;
} // namespace common
namespace remote {
class SignalClient;
} // namespace remote
} // namespace vantor

namespace vantor {
namespace remote {
namespace selvaran_plugin {

ForeignModuleProvider::~ForeignModuleProvider() = default;

void ForeignModuleProvider::operator()(ioc::Binder& binder)
{
    using common::svctag::MainInjector;
    binder.bind<vexo::common::AsyncTaskService>().toProvider<common::ForeignInjectionProvider<vexo::common::AsyncTaskService, MainInjector>()>();
    binder.bind<common::ServerControlService>().toProvider<common::ForeignInjectionProvider<common::ServerControlService, MainInjector>()>();
    binder.bind<SignalClient>().toProvider<common::ForeignInjectionProvider<SignalClient, MainInjector>()>();
}

} // namespace selvaran_plugin
} // namespace remote
} // namespace vantor
