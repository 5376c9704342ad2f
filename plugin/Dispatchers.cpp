/*
 * Builds the dispatcher map anew on each call from the backend injector. All five services are
 * fetched and checked before anything is made or inserted, so a failed check leaves no half-built
 * map and no dispatcher. Each call yields its own dispatcher, while the services come from the
 * injector and may be shared between calls.
 */
#include "plugin/Dispatchers.h"

#include "di/Injector.h"
#include "host/net/auth/IAuthenticationService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/ICompanyAccessService.h"
#include "host/core/services/IEntityService.h"
#include "common/RequireService.h"
#include "server/SelvaranAPIServiceDispatcher.h"

namespace vantor {
namespace server {
namespace selvaran_plugin {

using plugins::requireService;

common::IServicePlugin::Dispatchers getDispatchers(std::shared_ptr<ioc::Injector> injector)
{
    // The injector is checked first because every following line dereferences it.
    requireService(injector, "backend injector");
    // The lookup goes by the template type; the string only labels the failure, as the injector
    // check above shows with its non-type label.
    auto entities = requireService(injector->get<common::IEntityService>(), "vantor::common::IEntityService");
    auto authentication =
        requireService(injector->get<common::IAuthenticationService>(), "vantor::common::IAuthenticationService");
    auto cache = requireService(injector->get<common::EntityCacheService>(), "vantor::common::EntityCacheService");
    auto companies =
        requireService(injector->get<backend::ICompanyAccessService>(), "vantor::backend::ICompanyAccessService");
    auto service = requireService(injector->get<common::ISelvaranAPIService>(), "vantor::common::ISelvaranAPIService");
    common::IServicePlugin::Dispatchers dispatchers;
    // The key comes from the contract's own serviceName(), so the map key cannot drift from the
    // contract the dispatcher serves. The map holds exactly this one entry.
    dispatchers.insert(common::ISelvaranAPIService::serviceName(),
                       std::make_shared<SelvaranAPIServiceDispatcher>(service, entities, authentication, cache,
                                                                      companies));
    return dispatchers;
}

} // namespace selvaran_plugin
} // namespace server
} // namespace vantor
