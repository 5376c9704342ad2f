/*
 * Builds a dependency-injection container that makes the plug-in's SelvaranAPIService as a
 * singleton through its constructor binding. The service's four host dependencies are bound to
 * providers. Each time a provider is asked, it reads one static environment slot, which
 * createInjector fills before it binds anything. Because that slot is shared, providers asked
 * after a later createInjector call return the newer environment's services. The providers never
 * copy the services.
 */
#include "host/app/HostModule.h"

#include "backend/SelvaranAPIService.h"
#include "di/Binder.h"
#include "di/Provider.h"
#include "di/RecursiveLockFactory.h"
#include "di/Scopes.h"
#include "host/services/BackendServices.h"
#include "host/services/EntityService.h"
#include "host/services/IEntitySignalService.h"
#include "host/services/IEventControlService.h"
#include "host/services/ILifecycleService.h"

namespace vantor {
namespace host {

namespace {

// The host's services as its main injector lends them.
std::shared_ptr<HostEnvironment>& currentEnvironment()
{
    // A function-local static, so it is one slot for the whole process, shared by every injector
    // this module creates.
    static std::shared_ptr<HostEnvironment> environment;
    return environment;
}

struct BundleProvider : ioc::Provider<backend::IBackendServiceBundle> {
    // The environment is dereferenced without a check, so createInjector must have stored a
    // non-null environment before anything is resolved.
    std::shared_ptr<backend::IBackendServiceBundle> get() override { return currentEnvironment()->bundle; }
};
struct EntitySignalProvider : ioc::Provider<common::IEntitySignalService> {
    std::shared_ptr<common::IEntitySignalService> get() override { return currentEnvironment()->entitySignalService; }
};
struct LifecycleProvider : ioc::Provider<common::ILifecycleService> {
    std::shared_ptr<common::ILifecycleService> get() override { return currentEnvironment()->lifecycleService; }
};
struct EventControlProvider : ioc::Provider<common::IEventControlService> {
    std::shared_ptr<common::IEventControlService> get() override { return currentEnvironment()->eventControlService; }
};

} // namespace

std::shared_ptr<ioc::Injector> HostModule::createInjector(std::shared_ptr<HostEnvironment> environment)
{
    // This must come before any resolution, because the providers below read this slot at the
    // moment they are asked.
    currentEnvironment() = std::move(environment);
    auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::RecursiveLockFactory>());
    {
        // The binder lives only inside this block, so every binding is in the table before the
        // injector is made from it.
        ioc::Binder binder(*table);
        binder.bind<backend::IBackendServiceBundle>().toProvider<BundleProvider()>();
        binder.bind<common::IEntitySignalService>().toProvider<EntitySignalProvider()>();
        binder.bind<common::ILifecycleService>().toProvider<LifecycleProvider()>();
        binder.bind<common::IEventControlService>().toProvider<EventControlProvider()>();
        // The service takes its four dependencies by reference. The injector supplies each one
        // through the providers bound above, and the singleton scope keeps the one instance it
        // makes.
        binder.bind<common::ISelvaranAPIService>()
            .in<ioc::SingletonScope>()
            .to<backend::SelvaranAPIService(backend::IBackendServiceBundle&, common::IEntitySignalService&,
                                            common::ILifecycleService&, common::IEventControlService&)>();
    }
    // The injector is made from the filled table, with nullptr passed as its first argument.
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
}

} // namespace host
} // namespace vantor
