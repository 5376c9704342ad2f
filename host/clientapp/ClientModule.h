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
}

namespace host {

// The client's injector, as the host builds it from the remote proxy modules: the
// client's services come through providers, the service proxy (under the
// service-proxy tag) is the plug-in's remote proxy module's singleton.
class ClientModule
{
public:
    struct Services {
        std::shared_ptr<vexo::common::AsyncTaskService> taskService;
        std::shared_ptr<common::ServerControlService> serverControlService;
        std::shared_ptr<remote::SignalClient> signalClient;
    };

    static std::shared_ptr<ioc::Injector> createInjector(Services services);
};

} // namespace host
} // namespace vantor
