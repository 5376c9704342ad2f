/*
 * Binds the contract, under the service-proxy name, to one shared in-process proxy. The injector
 * builds it from the constructor signature given below.
 */
#include "plugin/LocalProxyModuleProvider.h"

#include "di/Binder.h"
#include "di/Scopes.h"
#include "host/plugin/ServiceTags.h"
#include "local/LocalSelvaranAPIService.h"

namespace vantor {
namespace local {
namespace selvaran_plugin {

ProxyModuleProvider::~ProxyModuleProvider() = default;

void ProxyModuleProvider::operator()(ioc::Binder& binder)
{
    // SingletonScope makes every injection of this named binding share one proxy. The first
    // constructor argument is the unnamed contract binding, the core service, so the proxy never
    // wraps itself.
    binder.bind<common::ISelvaranAPIService>()
        .named<common::svctag::ServiceProxy>()
        .in<ioc::SingletonScope>()
        .to<LocalSelvaranAPIService(common::ISelvaranAPIService&, vexo::common::AsyncTaskService&,
                                    common::IEntityService&, common::EntityCacheService&,
                                    common::AuthorizatorRegistrar&)>();
}

} // namespace selvaran_plugin
} // namespace local
} // namespace vantor
