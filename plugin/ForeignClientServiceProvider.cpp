#include "plugin/ForeignClientServiceProvider.h"

#include "plugin/ForeignInjectionProvider.h"

namespace vantor {
namespace client {
namespace core {
class ITaskRegistry;
} // namespace core
} // namespace client
} // namespace vantor

namespace vantor {
namespace client {
namespace core {
namespace selvaran_plugin {

ForeignClientServiceProvider::~ForeignClientServiceProvider() = default;

void ForeignClientServiceProvider::operator()(ioc::Binder& binder)
{
    common::bindForeign<ITaskRegistry>(binder);
}

} // namespace selvaran_plugin
} // namespace core
} // namespace client
} // namespace vantor
