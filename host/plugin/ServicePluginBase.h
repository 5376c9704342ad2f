#pragma once

#include "host/plugin/IServicePlugin.h"
#include "host/plugin/ModuleConfig.h"
#include "host/plugin/PluginBase.h"

#include <QList>
#include <QSet>

#include <memory>

namespace vantor {
namespace common {

// Base of plug-ins that install services. It keeps the injectors the host builds from
// the plug-in's modules and the plug-in's HTTP route handlers, and carries the
// default backend and client registration:
//
// Backend (server process): the modules BackendService, BackendForeign and
// ServerForeign make the backend injector; then setAuthorizators,
// registerReplacedMethods and getDispatchers run, in this order.
// Client: ClientService and ClientForeign, with the local proxy modules (the service
// runs in the same process: BackendService, BackendForeign, LocalServiceProxy,
// LocalForeign) or the remote ones (RemoteServiceProxy, RemoteForeign).
//
// A module's provider is made at most once per plug-in object: its slot in the
// plug-in library lasts as long as the library.
class ServicePluginBase : public PluginBase, public IServicePlugin
{
    Q_OBJECT

public:
    using ModuleConfig = common::ModuleConfig;
    enum class ProxyMode { Local, Remote };

    explicit ServicePluginBase(QObject* parent = nullptr);
    ~ServicePluginBase() override;

    // What the plug-in overrides.
    virtual void registerServiceModules(ModuleConfig& config) = 0;
    virtual void registerReplacedMethods(std::shared_ptr<BackendContext> context) = 0;
    virtual void setAuthorizators(std::shared_ptr<AuthorizatorRegistrar> registrar) = 0;
    virtual Dispatchers getDispatchers(std::shared_ptr<ioc::Injector> injector) = 0;

    QPair<std::shared_ptr<ioc::Injector>, Dispatchers>
    registerBackendServices(std::shared_ptr<BackendContext> context,
                            std::shared_ptr<AuthorizatorRegistrar> registrar) override;
    QPair<std::shared_ptr<ioc::Injector>, QSet<std::type_index>> registerClientServices() override;
    void unregisterBackendServices() override;
    void unregisterClientServices() override;
    QList<std::shared_ptr<PluginDispatchHandler>> getPluginDispatchHandlers() override;

    // The proxies the client registration binds (Local by default).
    void setClientProxyMode(ProxyMode mode) { proxyMode_ = mode; }

    // A client that runs the host's services in its own process (local proxies): the
    // plug-in replaces the host's methods in that process too, with the services of
    // the client's injector (which holds the backend modules then). Throws
    // std::logic_error before the client registration or with remote proxies.
    void registerClientReplacedMethods(std::shared_ptr<BackendContext> context);

    std::shared_ptr<ioc::Injector> getBackendInjector() const { return backendInjector; }
    std::shared_ptr<ioc::Injector> getClientInjector() const { return clientInjector; }

    // Builds an injector (singleton scope, no base) from the modules of the given
    // types: each provider factory not run yet runs first, then the module functions
    // on one binder, in the order given. An unfinished binding is reported.
    std::shared_ptr<ioc::Injector> createInjector(ModuleConfig const& config,
                                                  QList<ModuleConfig::ModuleType> const& types);

    // Makes every singleton the injector's modules bind (eager injection of the
    // singleton scope), so that services that follow the host's life cycle exist
    // before it starts them.
    static void instantiateSingletons(std::shared_ptr<ioc::Injector> const& injector);

protected:
    void addPluginDispatchHandler(std::shared_ptr<PluginDispatchHandler> handler);

    // Set by the backend registration before it calls the plug-in's hooks.
    std::shared_ptr<ioc::Injector> backendInjector;
    std::shared_ptr<ioc::Injector> clientInjector;

private:
    QList<std::shared_ptr<PluginDispatchHandler>> dispatchHandlers_;
    QSet<int> providersMade_;
    ProxyMode proxyMode_ = ProxyMode::Local;
};

} // namespace common
} // namespace vantor
