// The typed task helpers the service, the invoker and their callers use, built into
// the plug-in once: the function tasks of a bool (posts, health checks) and of the
// configuration (getConfig).
#include "common/UserDataResponse.h"
#include "host/tasks/AsyncFunction.h"
#include "host/tasks/AsyncTaskService.h"

template class vexo::common::AsyncFunction<bool>;
template std::shared_ptr<vexo::common::AsyncFunction<bool>>
vexo::common::AsyncTaskService::createFunction<bool, true>(
    std::function<bool(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>);
template std::shared_ptr<vexo::common::AsyncFunction<bool>>
vexo::common::AsyncTaskService::createFunction<bool>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>);

template class vexo::common::AsyncFunction<vantor::common::UserDataResponse>;
