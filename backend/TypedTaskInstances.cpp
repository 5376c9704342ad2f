// The typed task helpers the service, the invoker and their callers use, built into
// the plug-in once: the function tasks of a bool (posts, health checks), of the
// configuration (getConfig), of a change set and of an id set with a flag (the
// replaced host methods of the visitor dialog).
#include "common/UserDataResponse.h"
#include "host/core/services/DataSet.h"
#include "host/core/tasks/AsyncFunction.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QPair>
#include <QSet>

template class vexo::common::AsyncFunction<bool>;
template std::shared_ptr<vexo::common::AsyncFunction<bool>>
vexo::common::AsyncTaskService::createFunction<bool, true>(
    std::function<bool(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>);
template std::shared_ptr<vexo::common::AsyncFunction<bool>>
vexo::common::AsyncTaskService::createFunction<bool>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>);

template class vexo::common::AsyncFunction<vantor::common::UserDataResponse>;
template class vexo::common::AsyncFunction<std::shared_ptr<vantor::common::DataSet>>;
template class vexo::common::AsyncFunction<QPair<QSet<int>, bool>>;
