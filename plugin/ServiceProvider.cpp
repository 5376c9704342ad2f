/*
 * Binds the plug-in's service interface, untagged and in the singleton scope, to a
 * SelvaranAPIService that the injector builds from the four host services named in its constructor
 * signature.
 */
#include "plugin/ServiceProvider.h"

#include "backend/SelvaranAPIService.h"
#include "di/Binder.h"
#include "di/Scopes.h"

namespace vantor {
namespace backend {
namespace selvaran_plugin {

ServiceProvider::~ServiceProvider() = default;

void ServiceProvider::operator()(ioc::Binder& binder)
{
    binder.bind<common::ISelvaranAPIService>()
        .in<ioc::SingletonScope>()
        .to<SelvaranAPIService(IBackendServiceBundle&, common::IEntitySignalService&, common::ILifecycleService&,
                               common::IEventControlService&)>();
}

} // namespace selvaran_plugin
} // namespace backend
} // namespace vantor
