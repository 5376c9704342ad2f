/*
 * Implements the plug-in object the host loads. Identity getters return fixed strings.
 * registerServiceModules hands the nine module providers to the host's module configuration
 * through the slots of ModuleProviders. The backend members take services from the backend
 * injector held by the plug-in base, passing each through requireService with a readable name.
 * With them they replace two host methods, register an authorizator factory and add a dispatch
 * handler. The client members bind two dialogs and add lifecycle hooks that set the application
 * version string on host pages and windows.
 */
#include "plugin/SelvaranPlugin.h"

#include "client/SelvaranConfigurationDialog.h"
#include "client/SelvaranPublishCardDialog.h"
#include "common/ISelvaranAPIService.h"
#include "common/ISelvaranConfigurationDialog.h"
#include "common/SelvaranAPIServiceAuthorizator.h"
#include "di/Injector.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/net/auth/IAuthenticationService.h"
#include "host/client/framework/IPublishCardDialog.h"
#include "host/client/framework/InjectorHelper.h"
#include "host/client/framework/UIFactory.h"
#include "host/client/ui/IAboutPage.h"
#include "host/client/ui/IClientHookRegistry.h"
#include "host/client/ui/ILoginDialog.h"
#include "host/client/ui/IMainWindow.h"
#include "host/client/ui/ISoftwareUpgradePage.h"
#include "host/core/services/IAdditionalAPIService.h"
#include "host/core/services/IMonitorAPIService.h"
#include "host/core/services/IUploadAPIService.h"
#include "host/core/services/IUploadFileService.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/UsersAPIMethods.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/IEntityService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/core/services/IUsersAPIService.h"
#include "plugin/AuthorizatorFactory.h"
#include "plugin/ClientServiceProvider.h"
#include "plugin/Dispatchers.h"
#include "plugin/EditVisitorDialogMethods.h"
#include "plugin/ForeignClientServiceProvider.h"
#include "plugin/ForeignServiceProvider.h"
#include "plugin/LocalForeignModuleProvider.h"
#include "plugin/LocalProxyModuleProvider.h"
#include "plugin/ModuleProviders.h"
#include "plugin/RemoteForeignModuleProvider.h"
#include "plugin/RemoteProxyModuleProvider.h"
#include "common/RequireService.h"
#include "plugin/ServerForeignModuleProvider.h"
#include "plugin/ServiceProvider.h"
#include "server/SelvaranAPIServiceDispatchHandler.h"

#include <QDebug>
#include <QDialog>
#include <QLocale>

namespace vantor {
namespace plugins {

namespace {
// Folder in the Qt resource system that holds the translation; getTranslator builds
// ":/selvaran_plugin/hu.qm" from it.
const QString ResourcePrefix = QStringLiteral("selvaran_plugin");
// Shown by the about, software-upgrade, login and main-window hooks and returned by
// getFakeApiVersion; it is a different string from the one getVersion returns.
const QString applicationVersionNumber = QStringLiteral("1.5.11.1 - 'Thornvale'");
} // namespace

using ModuleType = common::ModuleConfig::ModuleType;
using common::selvaran_plugin::ModuleProviders;

SelvaranPlugin::SelvaranPlugin() = default;

SelvaranPlugin::~SelvaranPlugin() = default;

QString SelvaranPlugin::getID() const
{
    return QStringLiteral("selvaran");
}

QString SelvaranPlugin::getVersion() const
{
    return QStringLiteral("1.5.12.8");
}

QString SelvaranPlugin::getBuildNumber() const
{
    // Gives the version, a '#', then the second string; the version text is repeated here instead
    // of taken from getVersion, so the two must be changed together.
    return QStringLiteral("%1#%2").arg(QStringLiteral("1.5.12.8")).arg(QStringLiteral("87f6854c"));
}

QString SelvaranPlugin::getDisplayName() const
{
    return tr("Selvaran plugin");
}

QString SelvaranPlugin::getDescription() const
{
    return tr("This plugin sends movement events to HFEs.");
}

QString SelvaranPlugin::getTranslationContext() const
{
    // Must equal the class's qualified name, which is the context tr() uses for this class's
    // strings, or the Hungarian texts are not found.
    return QStringLiteral("vantor::plugins::SelvaranPlugin");
}

QString SelvaranPlugin::getTranslator(QLocale const& locale) const
{
    // Only Hungarian has a translation; a locale of any other language gets an empty QString and
    // so no translator file.
    if (locale.language() != QLocale::Hungarian)
        return QString();
    return QStringLiteral(":/") + ResourcePrefix + QStringLiteral("/hu.qm");
}

QList<common::SpecialPrivilege> SelvaranPlugin::getSpecialPrivileges() const
{
    return {};
}

QSet<QString> SelvaranPlugin::getCapabilities() const
{
    // The single capability this plug-in declares.
    return {QStringLiteral("SELVARAN")};
}

QSet<QString> SelvaranPlugin::getRequirements() const
{
    return {};
}

bool SelvaranPlugin::hasAllRequirements(QSet<QString> const&) const
{
    // Nothing is required, so any capability set passes, the empty one included.
    return true;
}

QString SelvaranPlugin::getFakeApiVersion() const
{
    return applicationVersionNumber;
}

QSet<std::type_index> SelvaranPlugin::getInstallingServiceTypes() const
{
    // The interface that the service and proxy modules below bind.
    return {std::type_index(typeid(common::ISelvaranAPIService))};
}

QSet<std::type_index> SelvaranPlugin::getReplacingMethodTypes() const
{
    // Must list the same two method types that registerReplacedMethods passes to replaceMethod.
    return {std::type_index(typeid(common::UsersAPIService_GetDataForEditVisitorDialog)),
            std::type_index(typeid(common::UsersAPIService_SaveDataForEditVisitorDialog))};
}

void SelvaranPlugin::testServices()
{
    // Resolves the service from the client injector and logs only its address; a null pointer logs
    // 0.
    auto service = client::InjectorHelper::getInstance({})->inject<common::ISelvaranAPIService>();
    qDebug() << "Selvaran API service:" << reinterpret_cast<qintptr>(service.get());
}

void SelvaranPlugin::registerServiceModules(ModuleConfig& config)
{
    // Each call pairs a provider type with its ModuleType; ModuleProviders maps the type to the
    // slot and module function that registerModule needs.
    config.registerModule<backend::selvaran_plugin::ServiceProvider, ModuleProviders>(ModuleType::BackendService);
    config.registerModule<backend::selvaran_plugin::ForeignServiceProvider, ModuleProviders>(ModuleType::BackendForeign);
    config.registerModule<client::core::selvaran_plugin::ClientServiceProvider, ModuleProviders>(ModuleType::ClientService);
    config.registerModule<client::core::selvaran_plugin::ForeignClientServiceProvider, ModuleProviders>(
        ModuleType::ClientForeign);
    // The local and remote proxies share one slot that is filled at most once, so a process runs
    // only one of the two flavours.
    config.registerModule<local::selvaran_plugin::ProxyModuleProvider, ModuleProviders>(ModuleType::LocalServiceProxy);
    config.registerModule<local::selvaran_plugin::ForeignModuleProvider, ModuleProviders>(ModuleType::LocalForeign);
    config.registerModule<remote::selvaran_plugin::ProxyModuleProvider, ModuleProviders>(ModuleType::RemoteServiceProxy);
    config.registerModule<remote::selvaran_plugin::ForeignModuleProvider, ModuleProviders>(ModuleType::RemoteForeign);
    config.registerModule<server::selvaran_plugin::ForeignModuleProvider, ModuleProviders>(ModuleType::ServerForeign);
}

void SelvaranPlugin::registerReplacedMethods(std::shared_ptr<common::BackendContext> context)
{
    // The context is checked first; the injector itself comes from the plug-in base's
    // backendInjector, not from the context.
    requireService(context, "vantor::common::BackendContext");
    auto injector = requireService(backendInjector, "backend injector");
    // The three services are fetched once, before either replacement, so both replacements share
    // the same instances.
    auto tasks = requireService(injector->get<vexo::common::AsyncTaskService>(), "vexo::common::AsyncTaskService");
    auto users = requireService(injector->get<common::IUsersAPIService>(), "vantor::common::IUsersAPIService");
    auto entities = requireService(injector->get<common::IEntityService>(), "vantor::common::IEntityService");
    // Each replacement is wrapped in vexo::any, keyed by the method's type and passed with *this
    // as the replacing plug-in.
    context->replaceMethod(typeid(common::UsersAPIService_GetDataForEditVisitorDialog),
                           vexo::any(EditVisitorDialogMethods::makeGet(tasks, users, entities)), *this);
    context->replaceMethod(typeid(common::UsersAPIService_SaveDataForEditVisitorDialog),
                           vexo::any(EditVisitorDialogMethods::makeSave(tasks, users, entities)), *this);
}

void SelvaranPlugin::setAuthorizators(std::shared_ptr<common::AuthorizatorRegistrar> registrar)
{
    requireService(registrar, "vantor::common::AuthorizatorRegistrar");
    // The factory is given the registrar as well, after the registrar has been checked.
    registrar->registerFactoryMethod(AuthorizatorFactory(registrar));
}

common::IServicePlugin::Dispatchers SelvaranPlugin::getDispatchers(std::shared_ptr<ioc::Injector> injector)
{
    // Delegates to the server-side function with the injector the host passes in.
    return server::selvaran_plugin::getDispatchers(injector);
}

// No firmware requirements or provided firmwares: all four firmware maps are empty.
backend::IBackendPlugin::FirmwareMap SelvaranPlugin::getAcuFirmwareRequirements() const
{
    return {};
}

backend::IBackendPlugin::FirmwareMap SelvaranPlugin::getProvidedAcuFirmwares() const
{
    return {};
}

backend::IBackendPlugin::FirmwareMap SelvaranPlugin::getTerminalFirmwareRequirements() const
{
    return {};
}

backend::IBackendPlugin::FirmwareMap SelvaranPlugin::getProvidedTerminalFirmwares() const
{
    return {};
}

// No backend hooks and no web apps; the route is added in onLoadedByBackend through a dispatch
// handler instead.
void SelvaranPlugin::registerBackendHooks(std::shared_ptr<backend::core::IBackendHookRegistry>) {}

void SelvaranPlugin::registerWebApps(std::shared_ptr<backend::IWebAppRegistry>) {}

void SelvaranPlugin::onLoadedByBackend()
{
    // Runs after load, when the backend injector is expected to supply each service the dispatch
    // handler takes: authentication, the plug-in's service, entities and the entity cache.
    auto injector = requireService(backendInjector, "backend injector");
    auto authentication =
        requireService(injector->get<common::IAuthenticationService>(), "vantor::common::IAuthenticationService");
    auto service = requireService(injector->get<common::ISelvaranAPIService>(), "vantor::common::ISelvaranAPIService");
    auto entities = requireService(injector->get<common::IEntityService>(), "vantor::common::IEntityService");
    auto cache = requireService(injector->get<common::EntityCacheService>(), "vantor::common::EntityCacheService");
    // The route's own authorizator, not one of the registrar's.
    std::shared_ptr<common::ISelvaranAPIServiceAuthorizator> authorizator =
        std::make_shared<common::SelvaranAPIServiceAuthorizator>(entities);
    // Argument order follows the handler's constructor; the handler is added through the plug-in
    // base.
    addPluginDispatchHandler(std::make_shared<server::SelvaranAPIServiceDispatchHandler>(
        authentication, service, authorizator, entities, cache));
}

QSet<std::type_index> SelvaranPlugin::getOverridenUIComponents() const
{
    // Declares the override of the host's publish-card dialog, which registerUIComponents binds to
    // SelvaranPublishCardDialog.
    return {typeid(common::IPublishCardDialog)};
}

void SelvaranPlugin::registerUIComponents()
{
    // Binds each dialog interface to its implementation together with the interfaces the UI
    // factory injects; the publish-card dialog takes five host services plus the plug-in's own.
    client::UIFactory::DependencyBinder<common::ISelvaranConfigurationDialog, client::SelvaranConfigurationDialog,
                                        void>::withDependencies<common::ISelvaranAPIService>();
    client::UIFactory::DependencyBinder<common::IPublishCardDialog, client::SelvaranPublishCardDialog, void>::
        withDependencies<common::IMonitorAPIService, common::IUsersAPIService, common::IUploadFileService,
                         common::IUploadAPIService, common::IAdditionalAPIService, common::ISelvaranAPIService>();
}

void SelvaranPlugin::registerLifecycleHooks(std::shared_ptr<client::core::IClientHookRegistry> registry)
{
    // A null registry adds no hooks at all.
    if (!registry)
        return;
    // After each users-and-departments page is initialised, adds a tool button whose click opens
    // the configuration dialog, capturing this and the page.
    registry->addPostInitLifecycleHook<common::IUsersAndDepartmentsPage>(
        this, [this](common::IUsersAndDepartmentsPage* page) {
            if (!page)
                return;
            // addToolButton is reached through IPageBase by a static cast; a null button is not
            // updated.
            QWidget* button = static_cast<common::IPageBase*>(page)->addToolButton(
                45, tr("Selvaran sync configuration"), [this, page] { openSelvaranConfigurationDialog(page); });
            if (button)
                button->update();
        });
    // This hook and the three after it set applicationVersionNumber on the about and
    // software-upgrade pages, the login dialog and the main window, each skipping a null pointer.
    registry->addPostInitLifecycleHook<common::IAboutPage>(this, [](common::IAboutPage* page) {
        if (page)
            page->setApplicationVersion(applicationVersionNumber);
    });
    registry->addPostInitLifecycleHook<common::ISoftwareUpgradePage>(this, [](common::ISoftwareUpgradePage* page) {
        if (page)
            page->setApplicationVersion(applicationVersionNumber);
    });
    registry->registerLoginDialogHook(this, [](client::core::ILoginDialog* dialog) {
        if (dialog)
            dialog->setApplicationVersion(applicationVersionNumber);
    });
    registry->registerMainWindowHook(this, [](client::core::IMainWindow* window) {
        if (window)
            window->setApplicationVersion(applicationVersionNumber);
    });
}

// Empty: nothing bound in registerUIComponents is taken back here, and nothing runs on client
// load.
void SelvaranPlugin::unregisterUIComponents() {}

void SelvaranPlugin::onLoadedByClient() {}

// The page argument is not used; the UI factory makes the dialog with the service bound in
// registerUIComponents.
void SelvaranPlugin::openSelvaranConfigurationDialog(common::IUsersAndDepartmentsPage*)
{
    client::UIFactory::openDialog<common::ISelvaranConfigurationDialog, SelvaranPlugin>(
        this, [](common::ISelvaranConfigurationDialog* dialog) {
            // A null dialog, or one without a QDialog, opens nothing.
            QDialog* window = dialog ? dialog->dialog() : nullptr;
            if (!window)
                return;
            window->setModal(true);
            window->setWindowTitle(tr("Selvaran synchronization configuration"));
            // exec blocks in a local event loop until the modal dialog closes.
            window->exec();
        });
}

} // namespace plugins
} // namespace vantor
