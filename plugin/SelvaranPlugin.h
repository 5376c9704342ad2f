/*
 * Declares the plug-in object the host loads through Qt's plug-in mechanism, under its interface
 * id and metadata file, as one class that implements the service, backend and client plug-in
 * interfaces. The service members install modules, replaced methods, authorizators and
 * dispatchers. The backend members report firmware maps, all of them empty, and add the dispatch
 * handler on load. The client members bind two dialogs and add lifecycle hooks.
 */
#pragma once

#include "host/plugin/IBackendPlugin.h"
#include "host/plugin/IClientPlugin.h"
#include "host/plugin/ServicePluginBase.h"

#include <QObject>

namespace vantor {
namespace common {
// A forward declaration is enough, since the slot takes only a pointer.
class IUsersAndDepartmentsPage;
}

namespace plugins {

// The plug-in object the host loads: identity, the nine dependency-injection modules,
// the backend hooks (authorizators, dispatchers, HTTP route, replaced host methods)
// and the client hooks. Its state lives in the host's plug-in base.
class SelvaranPlugin : public common::ServicePluginBase, public backend::IBackendPlugin, public client::IClientPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.vantor.plugins.SelvaranPlugin" FILE "selvaran_plugin.json")
    Q_INTERFACES(vantor::backend::IBackendPlugin vantor::common::IServicePlugin vantor::client::IClientPlugin)

public:
    SelvaranPlugin();
    ~SelvaranPlugin() override;

    // IPlugin
    QString getID() const override;
    QString getVersion() const override;
    QString getBuildNumber() const override;
    QString getDisplayName() const override;
    QString getDescription() const override;
    QString getTranslationContext() const override;
    QString getTranslator(QLocale const& locale) const override;
    QList<common::SpecialPrivilege> getSpecialPrivileges() const override;
    QSet<QString> getCapabilities() const override;
    QSet<QString> getRequirements() const override;
    // Ignores the given capabilities and always answers true, since getRequirements is empty.
    bool hasAllRequirements(QSet<QString> const& capabilities) const override;
    // The version string that client pages and dialogs show, a different string from getVersion.
    QString getFakeApiVersion() const override;

    // IServicePlugin
    QSet<std::type_index> getInstallingServiceTypes() const override;
    // The two edit-visitor-dialog methods that registerReplacedMethods replaces with its own.
    QSet<std::type_index> getReplacingMethodTypes() const override;
    void testServices() override;

    // ServicePluginBase
    void registerServiceModules(ModuleConfig& config) override;
    void registerReplacedMethods(std::shared_ptr<common::BackendContext> context) override;
    void setAuthorizators(std::shared_ptr<common::AuthorizatorRegistrar> registrar) override;
    // Delegates to the server-side getDispatchers with the given injector.
    Dispatchers getDispatchers(std::shared_ptr<ioc::Injector> injector) override;

    // IBackendPlugin
    FirmwareMap getAcuFirmwareRequirements() const override;
    FirmwareMap getProvidedAcuFirmwares() const override;
    FirmwareMap getTerminalFirmwareRequirements() const override;
    FirmwareMap getProvidedTerminalFirmwares() const override;
    void registerBackendHooks(std::shared_ptr<backend::core::IBackendHookRegistry> registry) override;
    void registerWebApps(std::shared_ptr<backend::IWebAppRegistry> registry) override;
    // Adds the dispatch handler using services from the backend injector.
    void onLoadedByBackend() override;

    // IClientPlugin
    QSet<std::type_index> getOverridenUIComponents() const override;
    void registerUIComponents() override;
    void registerLifecycleHooks(std::shared_ptr<client::core::IClientHookRegistry> registry) override;
    void unregisterUIComponents() override;
    void onLoadedByClient() override;

private slots:
    // Reached from the tool button added to the users-and-departments page; the page pointer is
    // not used.
    void openSelvaranConfigurationDialog(common::IUsersAndDepartmentsPage* page);
};

} // namespace plugins
} // namespace vantor
