#pragma once

#include "host/core/api/CallerContext.h"
#include "host/core/tasks/AsyncFunction.h"

#include <QByteArray>
#include <QPair>
#include <QSet>
#include <QString>

#include <experimental/optional>
#include <functional>
#include <memory>

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class DataSet;
class IEntityService;
class IUsersAPIService;
} // namespace common

namespace plugins {

// The plug-in's replacements of the users service's two edit-visitor-dialog methods.
// Each runs the host's own method first, then adds the visitor-entry reasons: the get
// adds every reason category and the user's current reason, the save stores the
// user's reason relation in the same transaction as the host's save.
class EditVisitorDialogMethods
{
public:
    using SaveResult = QPair<QSet<int>, bool>;
    using GetReplacement = std::function<std::shared_ptr<vexo::common::AsyncFunction<std::shared_ptr<common::DataSet>>>(
        std::experimental::optional<int>, common::CallerContext)>;
    using SaveReplacement = std::function<std::shared_ptr<vexo::common::AsyncFunction<SaveResult>>(
        std::shared_ptr<common::DataSet>, std::experimental::optional<QByteArray>, bool, QString,
        common::CallerContext, int, bool, bool, bool)>;

    // A function that fails with the host method's own error when that method failed,
    // or with "Result has not been set." when it ended without a result.
    static GetReplacement makeGet(std::shared_ptr<vexo::common::AsyncTaskService> tasks,
                                  std::shared_ptr<common::IUsersAPIService> users,
                                  std::shared_ptr<common::IEntityService> entities);

    // Under a signal-tag lock and a transaction: the host's save, the reason relations,
    // the result, and only then the permission to commit. When the host's save ended
    // without a result the function fails with its error, nothing more is saved and
    // the transaction rolls back; a function cancelled meanwhile commits nothing.
    static SaveReplacement makeSave(std::shared_ptr<vexo::common::AsyncTaskService> tasks,
                                    std::shared_ptr<common::IUsersAPIService> users,
                                    std::shared_ptr<common::IEntityService> entities);
};

} // namespace plugins
} // namespace vantor
