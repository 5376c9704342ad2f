/*
 * Builds the injector that holds the remote proxies of the five client services. createInjector
 * lends the three connection objects to a fresh binding table, binds each service interface, named
 * as a service proxy, to a singleton constructed from those three objects, and creates the
 * injector on that table. install then registers the injector for the client, so registration only
 * ever sees a complete injector.
 */
#include "host/client/remote/RemoteClientServicesModule.h"

#include "di/Binder.h"
#include "di/Injector.h"
#include "di/RecursiveLockFactory.h"
#include "di/Scopes.h"
#include "host/client/remote/RemoteAdditionalAPIService.h"
#include "host/client/remote/RemoteMonitorAPIService.h"
#include "host/client/remote/RemoteUploadAPIService.h"
#include "host/client/remote/RemoteUploadFileService.h"
#include "host/client/remote/RemoteUsersAPIService.h"
#include "host/client/services/ClientServicesModule.h"
#include "host/plugin/InstanceSlotProvider.h"
#include "host/plugin/ServiceTags.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"

#include <stdexcept>

namespace vantor {
namespace remote {

namespace {

// The owner tag of the module's instance slots.
struct RemoteClientServices {};

} // namespace

std::shared_ptr<ioc::Injector>
RemoteClientServicesModule::createInjector(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                           std::shared_ptr<common::ServerControlService> serverControlService,
                                           std::shared_ptr<SignalClient> signalClient)
{
    // Only the task service and the server connection are checked. A null signal client is passed
    // on to the proxies as it is.
    if (!taskService || !serverControlService)
        throw std::invalid_argument("The remote client services need a task service and a server connection.");
    auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::RecursiveLockFactory>());
    ioc::Binder binder(*table);
    // The lent instances supply the Tasks&, Server& and SignalClient& arguments of the proxy
    // constructors bound below.
    common::lendInstance<RemoteClientServices>(binder, std::move(taskService));
    common::lendInstance<RemoteClientServices>(binder, std::move(serverControlService));
    common::lendInstance<RemoteClientServices>(binder, std::move(signalClient));

    using Tasks = vexo::common::AsyncTaskService;
    using Server = common::ServerControlService;
    using Proxy = common::svctag::ServiceProxy;
    // Singleton scope: the injector constructs each proxy once and hands the same instance to
    // every request for that named interface.
    binder.bind<common::IUsersAPIService>().named<Proxy>().in<ioc::SingletonScope>().to<RemoteUsersAPIService(
        Tasks&, Server&, SignalClient&)>();
    binder.bind<common::IMonitorAPIService>().named<Proxy>().in<ioc::SingletonScope>().to<RemoteMonitorAPIService(
        Tasks&, Server&, SignalClient&)>();
    binder.bind<common::IUploadFileService>().named<Proxy>().in<ioc::SingletonScope>().to<RemoteUploadFileService(
        Tasks&, Server&, SignalClient&)>();
    binder.bind<common::IUploadAPIService>().named<Proxy>().in<ioc::SingletonScope>().to<RemoteUploadAPIService(
        Tasks&, Server&, SignalClient&)>();
    binder.bind<common::IAdditionalAPIService>().named<Proxy>().in<ioc::SingletonScope>().to<RemoteAdditionalAPIService(
        Tasks&, Server&, SignalClient&)>();
    binder.raisePending();
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
}

std::shared_ptr<ioc::Injector>
RemoteClientServicesModule::install(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                    std::shared_ptr<common::ServerControlService> serverControlService,
                                    std::shared_ptr<SignalClient> signalClient)
{
    auto injector = createInjector(std::move(taskService), std::move(serverControlService), std::move(signalClient));
    // Registration comes after createInjector has returned, so the client's helper sees every
    // binding.
    common::ClientServicesModule::registerForClient(injector);
    return injector;
}

} // namespace remote
} // namespace vantor
