/*
 * Builds one HostEnvironment holding the host's shared services, each created once and handed to
 * those that need it.
 */
#include "host/services/HostEnvironment.h"

#include "host/services/BackendServices.h"
#include "host/services/EntityService.h"
#include "host/services/IEntitySignalService.h"
#include "host/services/IEventControlService.h"
#include "host/services/ILifecycleService.h"
#include "host/services/PendingChangeService.h"
#include "host/tasks/AsyncTaskService.h"

namespace vantor {
namespace host {

std::shared_ptr<HostEnvironment> HostEnvironment::create(QString const& databasePath, int maxThreads)
{
    // The order matters: the task and entity services come first because the signal, event control
    // and bundle services take them at construction, and the bundle also needs the pending change
    // service.
    auto env = std::make_shared<HostEnvironment>();
    env->taskService = vexo::common::AsyncTaskService::create(maxThreads);
    env->entityService = common::EntityService::open(databasePath);
    env->pendingChangeService = std::make_shared<common::PendingChangeService>();
    env->entitySignalService = std::make_shared<common::EntitySignalService>(env->entityService, env->taskService);
    env->lifecycleService = std::make_shared<common::LifecycleService>();
    env->eventControlService = std::make_shared<common::EventControlService>(env->entityService);
    env->bundle = std::make_shared<backend::BackendServiceBundle>(env->entityService, env->taskService,
                                                                  env->pendingChangeService);
    return env;
}

} // namespace host
} // namespace vantor
