/*
 * Binds five host interfaces to providers that fetch each one from the host's main injector at
 * every injection. Nothing here creates or holds those services.
 */
#include "plugin/ForeignServiceProvider.h"

#include "host/core/services/BackendServices.h"
#include "host/core/services/IEntitySignalService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/services/IUsersAPIService.h"
#include "plugin/ForeignInjectionProvider.h"

namespace vantor {
namespace backend {
namespace selvaran_plugin {

ForeignServiceProvider::~ForeignServiceProvider() = default;

void ForeignServiceProvider::operator()(ioc::Binder& binder)
{
    // A new host dependency of the plug-in's backend needs its interface added to this list and
    // its header included above.
    common::bindForeign<IBackendServiceBundle, common::ILifecycleService, common::IEventControlService,
                        common::IUsersAPIService, common::IEntitySignalService>(binder);
}

} // namespace selvaran_plugin
} // namespace backend
} // namespace vantor
