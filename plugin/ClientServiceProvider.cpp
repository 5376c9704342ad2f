#include "plugin/ClientServiceProvider.h"

#include "di/Binder.h"

namespace vantor {
namespace client {
namespace core {
namespace selvaran_plugin {

ClientServiceProvider::~ClientServiceProvider() = default;

void ClientServiceProvider::operator()(ioc::Binder& binder)
{
    (void)binder;
}

} // namespace selvaran_plugin
} // namespace core
} // namespace client
} // namespace vantor
