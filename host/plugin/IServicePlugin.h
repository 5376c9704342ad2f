#pragma once

#include "host/plugin/TypeIndexHash.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QtPlugin>

#include <memory>
#include <typeindex>

namespace ioc {
class Injector;
}

namespace vantor {
namespace server {
class IDispatcher;
}
namespace common {

class AuthorizatorRegistrar;
class BackendContext;
class PluginDispatchHandler;

// A plug-in that installs services: it declares what it installs and replaces, and
// the host registers its services in the server process (backend) and in the client.
class IServicePlugin
{
public:
    using Dispatchers = QMap<QString, std::shared_ptr<server::IDispatcher>>;

    virtual ~IServicePlugin() = default;

    // The service interfaces the plug-in installs.
    virtual QSet<std::type_index> getInstallingServiceTypes() const = 0;
    // The method keys of the host methods the plug-in replaces.
    virtual QSet<std::type_index> getReplacingMethodTypes() const = 0;

    // Builds the plug-in's backend injector and runs its backend registration: the
    // authorizator factories, the replaced methods, the dispatchers (returned by
    // service name).
    virtual QPair<std::shared_ptr<ioc::Injector>, Dispatchers>
    registerBackendServices(std::shared_ptr<BackendContext> context,
                            std::shared_ptr<AuthorizatorRegistrar> registrar) = 0;
    // Builds the plug-in's client injector; returns it with the service types it serves.
    virtual QPair<std::shared_ptr<ioc::Injector>, QSet<std::type_index>> registerClientServices() = 0;
    virtual void unregisterBackendServices() = 0;
    virtual void unregisterClientServices() = 0;
    // The plug-in's HTTP route handlers, in registration order.
    virtual QList<std::shared_ptr<PluginDispatchHandler>> getPluginDispatchHandlers() = 0;
    virtual void registerOverridenServices() {}
    // Writes whether the plug-in's service can be obtained.
    virtual void testServices() = 0;
};

} // namespace common
} // namespace vantor

#define VANTOR_SERVICE_PLUGIN_IID "com.vantor.plugins.IServicePlugin"
Q_DECLARE_INTERFACE(vantor::common::IServicePlugin, VANTOR_SERVICE_PLUGIN_IID)
