#include "plugin/LocalProxyModuleProvider.h"

#include "di/Binder.h"

namespace vantor {
namespace local {
namespace selvaran_plugin {

ProxyModuleProvider::~ProxyModuleProvider() = default;

void ProxyModuleProvider::operator()(ioc::Binder& binder)
{
    (void)binder;
}

} // namespace selvaran_plugin
} // namespace local
} // namespace vantor
