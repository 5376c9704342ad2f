#pragma once

#include <memory>

namespace ioc {
class Injector;
}

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace host {
struct HostEnvironment;
}
namespace common {

class AuthorizatorRegistrar;
class EntityCacheService;
class IAuthenticationService;
class IUsersAPIService;
class ServerControlService;
} // namespace common
namespace backend {
class ICompanyAccessService;
}
namespace remote {
class SignalClient;
}
namespace common {

// The host's main injector: it lends the host's services to the plug-ins, which find
// it in the registry of foreign injectors under svctag::MainInjector. Every service is
// bound without a scope to a provider that hands out the one instance the host made,
// so each request returns that instance.
//
// The lent instances are process-wide (one main injector per process); create()
// replaces the earlier ones.
class MainInjector
{
public:
    // What the host has; an empty one is lent empty. The environment's services
    // (task service, entity service, ...) come from the environment; a client without
    // one gives its task service alone.
    struct Services {
        std::shared_ptr<host::HostEnvironment> environment;
        std::shared_ptr<vexo::common::AsyncTaskService> taskService;
        std::shared_ptr<IUsersAPIService> usersService;
        std::shared_ptr<AuthorizatorRegistrar> authorizatorRegistrar;
        std::shared_ptr<IAuthenticationService> authenticationService;
        std::shared_ptr<backend::ICompanyAccessService> companyAccessService;
        std::shared_ptr<EntityCacheService> entityCacheService;
        std::shared_ptr<ServerControlService> serverControlService;
        std::shared_ptr<remote::SignalClient> signalClient;
    };

    static std::shared_ptr<ioc::Injector> create(Services const& services);
    // Registers the injector under svctag::MainInjector (an empty one removes it).
    static void publish(std::shared_ptr<ioc::Injector> injector);
};

} // namespace common
} // namespace vantor
