/*
 * Builds a small injector that serves the client's five service interfaces from in-process
 * implementations over the host's users, entity and task services, and registers it as the foreign
 * injector for those interfaces. bind() lends the host services into slots and binds each
 * interface as a named singleton. createInjector() runs bind() on a fresh binding table and builds
 * the injector over it. registerForClient() hands that injector to the registry, and install()
 * chains the last two. A null users service fails in bind(), before anything is built or
 * registered.
 */
#include "host/client/services/ClientServicesModule.h"

#include "di/Binder.h"
#include "di/Injector.h"
#include "di/RecursiveLockFactory.h"
#include "di/Scopes.h"
#include "host/client/services/LocalAdditionalAPIService.h"
#include "host/client/services/LocalMonitorAPIService.h"
#include "host/client/services/LocalUploadAPIService.h"
#include "host/client/services/LocalUploadFileService.h"
#include "host/client/services/LocalUsersAPIService.h"
#include "host/plugin/ForeignInjectorRegistry.h"
#include "host/plugin/InstanceSlotProvider.h"
#include "host/plugin/ServiceTags.h"
#include "host/core/services/IEntityService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"

#include <stdexcept>

namespace vantor {
namespace common {

namespace {

// The owner tag of the module's instance slots.
struct ClientServices {};

// Registers the injector for one interface, with the same last argument for each of the five.
template <class I>
void registerFor(std::shared_ptr<ioc::Injector> const& injector)
{
    ForeignInjectorRegistry::registerForeignInjector(typeid(I), injector, false);
}

} // namespace

// The three lends come before the bindings whose constructor arguments name the entity service,
// the task service and the users service.
void ClientServicesModule::bind(ioc::Binder& binder, std::shared_ptr<UsersAPIService> usersService)
{
    if (!usersService)
        throw std::invalid_argument("The client's services need the host's users service.");
    lendInstance<ClientServices>(binder, usersService->getEntityService());
    lendInstance<ClientServices>(binder, usersService->getTaskService());
    lendInstance<ClientServices>(binder, usersService);

    using Tasks = vexo::common::AsyncTaskService;
    binder.bind<IUsersAPIService>()
        .named<svctag::ServiceProxy>()
        .in<ioc::SingletonScope>()
        .to<LocalUsersAPIService(UsersAPIService&)>();
    binder.bind<IMonitorAPIService>()
        .named<svctag::ServiceProxy>()
        .in<ioc::SingletonScope>()
        .to<LocalMonitorAPIService(IEntityService&, Tasks&)>();
    binder.bind<IUploadFileService>()
        .named<svctag::ServiceProxy>()
        .in<ioc::SingletonScope>()
        .to<LocalUploadFileService(IEntityService&, Tasks&)>();
    binder.bind<IUploadAPIService>()
        .named<svctag::ServiceProxy>()
        .in<ioc::SingletonScope>()
        .to<LocalUploadAPIService(IEntityService&, Tasks&)>();
    binder.bind<IAdditionalAPIService>()
        .named<svctag::ServiceProxy>()
        .in<ioc::SingletonScope>()
        .to<LocalAdditionalAPIService(IEntityService&, Tasks&)>();
}

std::shared_ptr<ioc::Injector> ClientServicesModule::createInjector(std::shared_ptr<UsersAPIService> usersService)
{
    // Each injector gets its own binding table with a recursive lock factory, and bind() fills the
    // table before the injector is created over it.
    auto table = std::make_shared<ioc::Injector::BindingTable>(std::make_shared<ioc::internal::RecursiveLockFactory>());
    ioc::Binder binder(*table);
    bind(binder, std::move(usersService));
    binder.raisePending();
    return ioc::Injector::create<ioc::SingletonScope>(nullptr, table);
}

void ClientServicesModule::registerForClient(std::shared_ptr<ioc::Injector> injector)
{
    registerFor<IUsersAPIService>(injector);
    registerFor<IMonitorAPIService>(injector);
    registerFor<IUploadFileService>(injector);
    registerFor<IUploadAPIService>(injector);
    registerFor<IAdditionalAPIService>(injector);
}

// If the users service is null, createInjector throws and no registration is made.
std::shared_ptr<ioc::Injector> ClientServicesModule::install(std::shared_ptr<UsersAPIService> usersService)
{
    auto injector = createInjector(std::move(usersService));
    registerForClient(injector);
    return injector;
}

} // namespace common
} // namespace vantor
