#pragma once

#include <QLocale>
#include <QSet>
#include <QString>

#include <memory>
#include <typeindex>

class QObject;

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
class AuthenticationService;
class AuthorizatorRegistrar;
class EntityCacheService;
class ServerControlService;
class ServicePluginBase;
class UsersAPIService;
} // namespace common
namespace backend {
class CompanyAccessService;
}
namespace remote {
class SignalClient;
}
namespace client {
class IClientPlugin;
namespace core {
class IClientHookRegistry;
}
} // namespace client

namespace host {

struct HostEnvironment;

// The plug-in in the host's client: loaded by path with QPluginLoader (never
// linked), its client services registered into the client's injector (the service
// proxy under the service-proxy tag, found by the dialogs through the injector
// helper), its UI components and life-cycle hooks registered.
//
// Remote road: the client's services (task service, server connection, signal
// channel) are lent through the main injector and the remote proxy modules are used.
// In-process road: the host's services on the client's own database are lent, the
// plug-in's authorizator factory is registered and the local proxy modules are used
// (the plug-in's service runs in this process).
class ClientModule
{
public:
    enum class Road { Remote, InProcess };

    struct Services {
        std::shared_ptr<vexo::common::AsyncTaskService> taskService;
        std::shared_ptr<common::ServerControlService> serverControlService;
        std::shared_ptr<remote::SignalClient> signalClient;
        // In-process road only.
        std::shared_ptr<HostEnvironment> environment;
        std::shared_ptr<common::UsersAPIService> usersService;
        std::shared_ptr<common::AuthorizatorRegistrar> authorizatorRegistrar;
        std::shared_ptr<common::AuthenticationService> authenticationService;
        std::shared_ptr<backend::CompanyAccessService> companyAccessService;
        std::shared_ptr<common::EntityCacheService> entityCacheService;
    };

    // Loads the plug-in; throws std::runtime_error when it cannot be loaded or is no
    // client service plug-in.
    explicit ClientModule(QString const& pluginPath);
    ~ClientModule();

    ClientModule(ClientModule const&) = delete;
    ClientModule& operator=(ClientModule const&) = delete;

    // Publishes the main injector and registers the plug-in's client services;
    // returns the client's injector (also given to the injector helper).
    std::shared_ptr<ioc::Injector> registerServices(Road road, Services const& services);
    // The plug-in's UI: the components it replaces, its components and its hooks,
    // then the loaded-by-client notice.
    void registerUserInterface(std::shared_ptr<client::core::IClientHookRegistry> const& registry);
    // Ends the registration: the injector helper and the main injector let go.
    void unregister();

    // The plug-in's translation for the locale (empty: none).
    QString translationPath(QLocale const& locale) const;
    QSet<std::type_index> overriddenComponents() const { return overridden_; }
    // "<name> <version> (build <build>) from <path>"
    QString description() const;
    common::ServicePluginBase* plugin() const { return plugin_; }
    client::IClientPlugin* clientPlugin() const { return clientPlugin_; }

private:
    common::ServicePluginBase* plugin_ = nullptr;
    client::IClientPlugin* clientPlugin_ = nullptr;
    QString path_;
    QSet<std::type_index> overridden_;
    std::shared_ptr<ioc::Injector> injector_;
};

} // namespace host
} // namespace vantor
