/*
 * Carries out the default registrations of a service plug-in. Each registration asks the plug-in
 * for a fresh ModuleConfig, builds an injector from a fixed list of module types and keeps it in
 * backendInjector or clientInjector for the plug-in's hooks. A provider factory runs at most once
 * per module type for each plug-in object, tracked in providersMade_, while module functions run
 * at every build. Unregistering drops the injectors, and for the backend also the route handlers.
 */
#include "host/plugin/ServicePluginBase.h"

#include "di/Binder.h"
#include "di/Injector.h"
#include "di/RecursiveLockFactory.h"
#include "di/Scopes.h"

#include <stdexcept>

namespace vantor {
namespace common {

using ModuleType = ModuleConfig::ModuleType;

ServicePluginBase::ServicePluginBase(QObject* parent) : PluginBase(parent) {}

ServicePluginBase::~ServicePluginBase() = default;

std::shared_ptr<ioc::Injector> ServicePluginBase::createInjector(ModuleConfig const& config,
                                                                 QList<ModuleType> const& types)
{
    for (ModuleType type : types) {
        auto specs = config.modules.constFind(type);
        // A type missing from the config, or one already given its provider, is skipped. For
        // example, a local client build after the backend build skips the BackendService factory,
        // which would throw because its slot is filled.
        if (specs == config.modules.constEnd() || providersMade_.contains(int(type)))
            continue;
        if (specs->providerFactory)
            specs->providerFactory();
        // The type is marked even when it has no factory, so it is never looked at again for this
        // object.
        providersMade_.insert(int(type));
    }
    // All providers exist before the first module function binds into this table.
    auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::RecursiveLockFactory>());
    ioc::Binder binder(*table);
    for (ModuleType type : types) {
        auto specs = config.modules.constFind(type);
        // A type missing from the config, or one without a module function, binds nothing; the
        // others bind in the order of the list.
        if (specs != config.modules.constEnd() && specs->moduleFunction)
            specs->moduleFunction(binder);
    }
    // A binding a module function left unfinished is reported here, before the injector is made.
    binder.raisePending();
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
}

void ServicePluginBase::instantiateSingletons(std::shared_ptr<ioc::Injector> const& injector)
{
    // Nothing to make when there is no injector or no binding table.
    if (!injector || !injector->getBindings())
        return;
    // Each singleton-scoped binding creates its instance now, through this injector.
    for (auto const& binding : injector->getBindings()->getScopedBindings(ioc::internal::typeIdOf<ioc::SingletonScope>()))
        binding->eagerlyInject(binding, injector);
}

QPair<std::shared_ptr<ioc::Injector>, IServicePlugin::Dispatchers>
ServicePluginBase::registerBackendServices(std::shared_ptr<BackendContext> context,
                                           std::shared_ptr<AuthorizatorRegistrar> registrar)
{
    ModuleConfig config;
    registerServiceModules(config);
    // The member is set before the hooks, so setAuthorizators and registerReplacedMethods can read
    // it; getDispatchers receives it as an argument as well.
    backendInjector =
        createInjector(config, {ModuleType::BackendService, ModuleType::BackendForeign, ModuleType::ServerForeign});
    setAuthorizators(std::move(registrar));
    registerReplacedMethods(std::move(context));
    return qMakePair(backendInjector, getDispatchers(backendInjector));
}

QPair<std::shared_ptr<ioc::Injector>, QSet<std::type_index>> ServicePluginBase::registerClientServices()
{
    ModuleConfig config;
    registerServiceModules(config);
    QList<ModuleType> types{ModuleType::ClientService, ModuleType::ClientForeign};
    // With local proxies the list becomes ClientService, ClientForeign, BackendService,
    // BackendForeign, LocalServiceProxy, LocalForeign, and the module functions run in that order.
    if (proxyMode_ == ProxyMode::Local)
        types << ModuleType::BackendService << ModuleType::BackendForeign << ModuleType::LocalServiceProxy
              << ModuleType::LocalForeign;
    else
        types << ModuleType::RemoteServiceProxy << ModuleType::RemoteForeign;
    clientInjector = createInjector(config, types);
    return qMakePair(clientInjector, getInstallingServiceTypes());
}

void ServicePluginBase::registerClientReplacedMethods(std::shared_ptr<BackendContext> context)
{
    if (!clientInjector || proxyMode_ != ProxyMode::Local)
        throw std::logic_error("Host methods are replaced in a client only after its in-process registration.");
    // With no backend registration in this process, the client injector stands in, so
    // registerReplacedMethods finds services there; a backend injector that already exists is
    // kept.
    if (!backendInjector)
        backendInjector = clientInjector;
    registerReplacedMethods(std::move(context));
}

void ServicePluginBase::unregisterBackendServices()
{
    // Only the backend side clears the route handlers; unregistering the client leaves them.
    dispatchHandlers_.clear();
    backendInjector.reset();
}

void ServicePluginBase::unregisterClientServices()
{
    clientInjector.reset();
}

QList<std::shared_ptr<PluginDispatchHandler>> ServicePluginBase::getPluginDispatchHandlers()
{
    return dispatchHandlers_;
}

void ServicePluginBase::addPluginDispatchHandler(std::shared_ptr<PluginDispatchHandler> handler)
{
    dispatchHandlers_ << std::move(handler);
}

} // namespace common
} // namespace vantor
