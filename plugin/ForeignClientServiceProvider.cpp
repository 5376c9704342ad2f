#include "plugin/ForeignClientServiceProvider.h"

#include "di/Binder.h"
#include "host/plugin/ServiceTags.h"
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
    using common::svctag::MainInjector;
    binder.bind<ITaskRegistry>().toProvider<common::ForeignInjectionProvider<ITaskRegistry, MainInjector>()>();
}

} // namespace selvaran_plugin
} // namespace core
} // namespace client
} // namespace vantor
