#pragma once

#include <memory>

namespace ioc {
class Binder;
class Injector;
} // namespace ioc

namespace vantor {
namespace common {

class UsersAPIService;

// The five host services the client's card dialog is given, in the client's own
// process: the users service (through the host's users API, so a plug-in's replaced
// methods run), the monitor (photos), the file store, the upload queue and the card
// numbers, all over the host's database.
//
// bind() binds each interface I under ioc::Named<I, svctag::ServiceProxy> as a
// singleton of the injector, as the client's proxies are bound; createInjector() makes
// such an injector, and registerForClient() registers it in the registry of foreign
// injectors for the five interfaces, where the client's injector helper looks first
// (InjectorHelper::inject<IMonitorAPIService>() then finds it).
//
// The host services behind them are kept in process-wide slots (one client per
// process): a later bind() replaces them.
class ClientServicesModule
{
public:
    static void bind(ioc::Binder& binder, std::shared_ptr<UsersAPIService> usersService);
    static std::shared_ptr<ioc::Injector> createInjector(std::shared_ptr<UsersAPIService> usersService);
    // An empty injector removes the registrations.
    static void registerForClient(std::shared_ptr<ioc::Injector> injector);
    // createInjector, then registerForClient; returns the injector.
    static std::shared_ptr<ioc::Injector> install(std::shared_ptr<UsersAPIService> usersService);
};

} // namespace common
} // namespace vantor
