#include "host/clientapp/ClientModule.h"

#include "di/Binder.h"
#include "di/Provider.h"
#include "di/RecursiveLockFactory.h"
#include "di/Scopes.h"
#include "host/remote/ServerControlService.h"
#include "host/remote/SignalClient.h"
#include "host/tasks/AsyncTaskService.h"
#include "plugin/RemoteProxyModuleProvider.h"

namespace vantor {
namespace host {

namespace {

ClientModule::Services& current()
{
    static ClientModule::Services services;
    return services;
}

struct TaskServiceProvider : ioc::Provider<vexo::common::AsyncTaskService> {
    std::shared_ptr<vexo::common::AsyncTaskService> get() override { return current().taskService; }
};
struct ServerControlProvider : ioc::Provider<common::ServerControlService> {
    std::shared_ptr<common::ServerControlService> get() override { return current().serverControlService; }
};
struct SignalClientProvider : ioc::Provider<remote::SignalClient> {
    std::shared_ptr<remote::SignalClient> get() override { return current().signalClient; }
};

} // namespace

std::shared_ptr<ioc::Injector> ClientModule::createInjector(Services services)
{
    current() = std::move(services);
    auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::RecursiveLockFactory>());
    {
        ioc::Binder binder(*table);
        binder.bind<vexo::common::AsyncTaskService>().toProvider<TaskServiceProvider()>();
        binder.bind<common::ServerControlService>().toProvider<ServerControlProvider()>();
        binder.bind<remote::SignalClient>().toProvider<SignalClientProvider()>();
        remote::selvaran_plugin::ProxyModuleProvider proxyModule;
        proxyModule(binder);
    }
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
}

} // namespace host
} // namespace vantor
