/*
 * Binds the plug-in's service interface under the service-proxy tag, in the singleton scope, to a
 * RemoteSelvaranAPIService that the injector builds from the three host services named in the
 * constructor signature, which the RemoteForeign module binds.
 */
#include "plugin/RemoteProxyModuleProvider.h"

#include "di/Binder.h"
#include "di/Scopes.h"
#include "host/plugin/ServiceTags.h"
#include "remote/RemoteSelvaranAPIService.h"

namespace vantor {
namespace remote {
namespace selvaran_plugin {

ProxyModuleProvider::~ProxyModuleProvider() = default;

void ProxyModuleProvider::operator()(ioc::Binder& binder)
{
    binder.bind<common::ISelvaranAPIService>()
        .named<common::svctag::ServiceProxy>()
        .in<ioc::SingletonScope>()
        .to<RemoteSelvaranAPIService(vexo::common::AsyncTaskService&, common::ServerControlService&, SignalClient&)>();
}

} // namespace selvaran_plugin
} // namespace remote
} // namespace vantor
