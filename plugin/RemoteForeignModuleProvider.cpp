/*
 * Binds into the remote proxy's injector, through bindForeign, the three host services that
 * RemoteSelvaranAPIService's constructor takes in the RemoteServiceProxy module: tasks, server
 * control and the signal client.
 */
#include "plugin/RemoteForeignModuleProvider.h"

#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "plugin/ForeignInjectionProvider.h"

namespace vantor {
namespace remote {
namespace selvaran_plugin {

ForeignModuleProvider::~ForeignModuleProvider() = default;

void ForeignModuleProvider::operator()(ioc::Binder& binder)
{
    common::bindForeign<vexo::common::AsyncTaskService, common::ServerControlService, SignalClient>(binder);
}

} // namespace selvaran_plugin
} // namespace remote
} // namespace vantor
