/*
 * Builds the host's main injector, which lends services the host already made to the plug-ins, and
 * publishes it in the registry of foreign injectors. create() fills one binding table: each
 * service goes through lend() into a process-wide slot keyed by the svctag::MainInjector tag and
 * its interface, and is bound to a provider that reads that slot at every request. Because the
 * slots are shared by all injectors built here, a later create() also changes what an earlier
 * injector hands out. publish() then registers the injector under the same tag.
 */
#include "host/plugin/MainInjector.h"

#include "di/Binder.h"
#include "di/Injector.h"
#include "di/RecursiveLockFactory.h"
#include "di/Scopes.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/net/auth/IAuthenticationService.h"
#include "host/plugin/ForeignInjectorRegistry.h"
#include "host/plugin/InstanceSlotProvider.h"
#include "host/plugin/ServiceTags.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/services/BackendServices.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/ICompanyAccessService.h"
#include "host/core/services/IEntitySignalService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/core/services/IUsersAPIService.h"

#include <typeindex>

namespace vantor {
namespace common {

namespace {

// The instance of I the main injector lends, handed out at every request.
template <class I>
void lend(ioc::Binder& binder, std::shared_ptr<I> instance)
{
    // The svctag::MainInjector tag keeps these slots apart from slots another owner fills for the
    // same interface.
    lendInstance<svctag::MainInjector>(binder, std::move(instance));
}

} // namespace

std::shared_ptr<ioc::Injector> MainInjector::create(Services const& services)
{
    // A fresh table per call, with a recursive lock factory; only the slots outlive it.
    auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::RecursiveLockFactory>());
    ioc::Binder binder(*table);
    auto const& environment = services.environment;
    // Without an environment, each service taken from it is lent empty, and a request for it
    // returns a null pointer.
    lend<backend::IBackendServiceBundle>(binder, environment ? environment->bundle : nullptr);
    lend<ILifecycleService>(binder, environment ? environment->lifecycleService : nullptr);
    lend<IEventControlService>(binder, environment ? environment->eventControlService : nullptr);
    lend<IUsersAPIService>(binder, services.usersService);
    lend<IEntitySignalService>(binder, environment ? environment->entitySignalService : nullptr);
    // The caller's task service comes first, then the environment's; for example, a client that
    // passes only taskService and no environment still lends a task service.
    lend<vexo::common::AsyncTaskService>(binder, services.taskService ? services.taskService
                                                 : environment    ? environment->taskService
                                                                  : nullptr);
    lend<IEntityService>(binder, environment ? environment->entityService : nullptr);
    lend<AuthorizatorRegistrar>(binder, services.authorizatorRegistrar);
    lend<IAuthenticationService>(binder, services.authenticationService);
    lend<backend::ICompanyAccessService>(binder, services.companyAccessService);
    lend<EntityCacheService>(binder, services.entityCacheService);
    lend<ServerControlService>(binder, services.serverControlService);
    lend<remote::SignalClient>(binder, services.signalClient);
    // Any binding left unfinished by the lends is reported here, before an injector exists.
    binder.raisePending();
    // Singleton scope with no parent injector, so only the bindings above resolve here.
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
}

void MainInjector::publish(std::shared_ptr<ioc::Injector> injector)
{
    // Keyed by the type of the tag struct, the same key the plug-ins look the injector up by.
    ForeignInjectorRegistry::registerForeignInjector(typeid(svctag::MainInjector), std::move(injector), true);
}

} // namespace common
} // namespace vantor
