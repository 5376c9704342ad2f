#pragma once

#include <QString>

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

// The client's injector, as the host's client builds it: the client's services are
// lent through its main injector (published for the plug-in), the plug-in is loaded
// with QPluginLoader and its client registration, with the remote proxy modules,
// makes the injector that holds the service proxy (under the service-proxy tag).
class ClientModule
{
public:
    struct Services {
        std::shared_ptr<vexo::common::AsyncTaskService> taskService;
        std::shared_ptr<common::ServerControlService> serverControlService;
        std::shared_ptr<remote::SignalClient> signalClient;
    };

    // Throws std::runtime_error when the plug-in cannot be loaded. `loaded` receives
    // a line naming the plug-in and where it came from.
    static std::shared_ptr<ioc::Injector> createInjector(Services services, QString const& pluginPath,
                                                         QString* loaded = nullptr);
};

} // namespace host
} // namespace vantor
