/*
 * Builds the client's injector in a fixed order: the client's services are published through a new
 * main injector, the plug-in is loaded and must be a ServicePluginBase, it is switched to remote
 * proxy mode, and its client registration yields the injector. That injector is installed in
 * InjectorHelper before the plug-in tests its services, and is then returned.
 */
#include "host/clientapp/ClientModule.h"

#include "di/Injector.h"
#include "host/client/InjectorHelper.h"
#include "host/plugin/MainInjector.h"
#include "host/plugin/PluginLoader.h"
#include "host/plugin/ServicePluginBase.h"

#include <stdexcept>

namespace vantor {
namespace host {

std::shared_ptr<ioc::Injector> ClientModule::createInjector(Services services, QString const& pluginPath,
                                                            QString* loaded)
{
    common::MainInjector::Services lent;
    lent.taskService = services.taskService;
    lent.serverControlService = services.serverControlService;
    lent.signalClient = services.signalClient;
    // Published before the plug-in is loaded, so its registration below runs with the lent
    // services already in place.
    common::MainInjector::publish(common::MainInjector::create(lent));

    QString error;
    const auto plugin = common::PluginLoader::load(pluginPath, &error);
    auto* servicePlugin = qobject_cast<common::ServicePluginBase*>(plugin.instance);
    // A failed load and a library that is not a ServicePluginBase both throw, carrying the
    // loader's error text.
    if (!servicePlugin)
        throw std::runtime_error(QStringLiteral("cannot load the plug-in: %1").arg(error).toStdString());
    if (loaded)
        *loaded = QStringLiteral("plug-in %1 version %2, build %3, from %4")
                      .arg(servicePlugin->getDisplayName(), servicePlugin->getVersion(),
                           servicePlugin->getBuildNumber(), plugin.path);
    // The proxy mode is set before registerClientServices, which builds the injector in that mode.
    servicePlugin->setClientProxyMode(common::ServicePluginBase::ProxyMode::Remote);
    auto injector = servicePlugin->registerClientServices().first;
    // The injector is installed before testServices, so the test runs with it already in place.
    client::InjectorHelper::getInstance({})->setInjector(injector);
    servicePlugin->testServices();
    return injector;
}

} // namespace host
} // namespace vantor
