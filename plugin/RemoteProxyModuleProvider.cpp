#include "plugin/RemoteProxyModuleProvider.h"

#include "di/Binder.h"

namespace vantor {
namespace remote {
namespace selvaran_plugin {

ProxyModuleProvider::~ProxyModuleProvider() = default;

void ProxyModuleProvider::operator()(ioc::Binder& binder)
{
    (void)binder;
}

} // namespace selvaran_plugin
} // namespace remote
} // namespace vantor
