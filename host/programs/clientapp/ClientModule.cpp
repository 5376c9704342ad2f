/*
 * Loads a plug-in from a path, requires it to be both a service plug-in and a client plug-in, and
 * then wires it into the client. registerServices publishes a main injector built from the lent
 * services and has the plug-in register its client services. registerUserInterface hands the
 * plug-in the hook registry. unregister undoes the service registration. injector_ marks a
 * registration in force: unregister, and so the destructor, do nothing without it, so the expected
 * order is construction, registerServices, registerUserInterface, then unregister or destruction.
 */
#include "host/programs/clientapp/ClientModule.h"

#include "di/Injector.h"
#include "host/client/framework/InjectorHelper.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/client/ui/IClientHookRegistry.h"
#include "host/plugin/IClientPlugin.h"
#include "host/plugin/MainInjector.h"
#include "host/plugin/PluginLoader.h"
#include "host/plugin/ServicePluginBase.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/client/users/UsersAPIService.h"

#include <QObject>

#include <stdexcept>

namespace vantor {
namespace host {

ClientModule::ClientModule(QString const& pluginPath)
{
    QString error;
    const auto loaded = common::PluginLoader::load(pluginPath, &error);
    if (!loaded.instance)
        throw std::runtime_error(QStringLiteral("cannot load the plug-in: %1").arg(error).toStdString());
    // Both casts are made on the same instance, which must implement both interfaces; if either
    // cast yields null, the constructor throws and no object exists.
    plugin_ = qobject_cast<common::ServicePluginBase*>(loaded.instance);
    clientPlugin_ = qobject_cast<client::IClientPlugin*>(loaded.instance);
    if (!plugin_ || !clientPlugin_)
        throw std::runtime_error(
            QStringLiteral("%1 is not a client service plug-in").arg(loaded.path).toStdString());
    path_ = loaded.path;
}

ClientModule::~ClientModule()
{
    unregister();
}

std::shared_ptr<ioc::Injector> ClientModule::registerServices(Road road, Services const& services)
{
    // Only the task service, the server connection and the signal channel are always lent. The six
    // host services are copied only on the in-process road, so on the remote road the main
    // injector gets them empty even when the caller filled them.
    common::MainInjector::Services lent;
    lent.taskService = services.taskService;
    lent.serverControlService = services.serverControlService;
    lent.signalClient = services.signalClient;
    if (road == Road::InProcess) {
        lent.environment = services.environment;
        lent.usersService = services.usersService;
        lent.authorizatorRegistrar = services.authorizatorRegistrar;
        lent.authenticationService = services.authenticationService;
        lent.companyAccessService = services.companyAccessService;
        lent.entityCacheService = services.entityCacheService;
    }
    // The main injector is published before the plug-in registers its services, so the lent
    // services are already in place when the plug-in's registration runs.
    common::MainInjector::publish(common::MainInjector::create(lent));
    if (road == Road::InProcess) {
        // The local proxy offers itself to the registrar, whose factories give it the
        // plug-in's authorizator.
        if (!services.authorizatorRegistrar)
            throw std::runtime_error("the in-process client needs the host's authorizator registrar");
        plugin_->setAuthorizators(services.authorizatorRegistrar);
    }
    plugin_->setClientProxyMode(road == Road::InProcess ? common::ServicePluginBase::ProxyMode::Local
                                                        : common::ServicePluginBase::ProxyMode::Remote);
    // Only the first element of the pair that registerClientServices returns is kept. It becomes
    // both the returned injector and the helper's.
    injector_ = plugin_->registerClientServices().first;
    client::InjectorHelper::getInstance({})->setInjector(injector_);
    return injector_;
}

void ClientModule::registerUserInterface(std::shared_ptr<client::core::IClientHookRegistry> const& registry)
{
    // overridden_ is filled here and nowhere else: overriddenComponents() stays empty until the
    // user interface is registered.
    overridden_ = clientPlugin_->getOverridenUIComponents();
    clientPlugin_->registerUIComponents();
    clientPlugin_->registerLifecycleHooks(registry);
    clientPlugin_->onLoadedByClient();
}

void ClientModule::unregister()
{
    // injector_ is set only by registerServices, so a second call, or the destructor after an
    // explicit unregister, returns here at once.
    if (!injector_)
        return;
    // Teardown runs in the reverse order of registration: the helper lets go first, then the
    // plug-in's services are unregistered, then the main injector is withdrawn.
    client::InjectorHelper::getInstance({})->setInjector(nullptr);
    plugin_->unregisterClientServices();
    injector_.reset();
    common::MainInjector::publish(nullptr);
}

QString ClientModule::translationPath(QLocale const& locale) const
{
    return plugin_->getTranslator(locale);
}

QString ClientModule::description() const
{
    // For example "Demo 1.0 (build 7) from plugins/libdemo.so".
    return QStringLiteral("%1 %2 (build %3) from %4")
        .arg(plugin_->getDisplayName(), plugin_->getVersion(), plugin_->getBuildNumber(), path_);
}

} // namespace host
} // namespace vantor
