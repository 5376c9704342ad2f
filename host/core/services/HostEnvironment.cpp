/*
 * Builds all of the host's shared services in one call: a task pool with the given thread limit,
 * the SQLite entity service, and services layered on those two, returned together in one
 * environment.
 */
#include "host/core/services/HostEnvironment.h"

#include "host/core/services/BackendServices.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/IEntitySignalService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/services/PendingChangeService.h"
#include "host/core/tasks/AsyncTaskService.h"

namespace vantor {
namespace host {

std::shared_ptr<HostEnvironment> HostEnvironment::create(QString const& databasePath, int maxThreads)
{
    auto env = std::make_shared<HostEnvironment>();
    env->taskService = vexo::common::AsyncTaskService::create(maxThreads);
    // Throws std::runtime_error when the database cannot be opened, so no environment is returned
    // then.
    env->entityService = common::EntityService::open(databasePath);
    env->pendingChangeService = std::make_shared<common::PendingChangeService>();
    // Must follow the two lines above, since it takes entityService and taskService; later
    // services receive these same instances.
    env->entitySignalService = std::make_shared<common::EntitySignalService>(env->entityService, env->taskService);
    env->lifecycleService = std::make_shared<common::LifecycleService>();
    env->eventControlService = std::make_shared<common::EventControlService>(env->entityService);
    env->bundle = std::make_shared<backend::BackendServiceBundle>(env->entityService, env->taskService,
                                                                  env->pendingChangeService);
    return env;
}

} // namespace host
} // namespace vantor
