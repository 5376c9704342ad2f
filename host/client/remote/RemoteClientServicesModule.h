#pragma once

#include <memory>

namespace ioc {
class Injector;
}
namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class ServerControlService;
}
namespace remote {

class SignalClient;

// The five host services the client's card dialog is given, when they run on the
// host's server: the remote proxies of the users service, the monitor (photos), the
// file store, the upload queue and the card numbers, each bound under
// ioc::Named<I, svctag::ServiceProxy> as a singleton of an injector of their own and
// registered for the client's injector helper (as ClientServicesModule does for the
// in-process services). The client's connection is kept in process-wide slots (one
// client per process): a later install replaces it.
class RemoteClientServicesModule
{
public:
    static std::shared_ptr<ioc::Injector>
    createInjector(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                   std::shared_ptr<common::ServerControlService> serverControlService,
                   std::shared_ptr<SignalClient> signalClient);
    // createInjector, then ClientServicesModule::registerForClient; returns the injector.
    static std::shared_ptr<ioc::Injector> install(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                                  std::shared_ptr<common::ServerControlService> serverControlService,
                                                  std::shared_ptr<SignalClient> signalClient);
};

} // namespace remote
} // namespace vantor
