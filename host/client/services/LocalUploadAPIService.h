#pragma once

#include "host/core/services/IUploadAPIService.h"

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {

class IEntityService;

// The upload queue in the host database (table "UploadQueue").
class LocalUploadAPIService : public IUploadAPIService
{
public:
    LocalUploadAPIService(std::shared_ptr<IEntityService> entityService,
                          std::shared_ptr<vexo::common::AsyncTaskService> taskService);

    std::shared_ptr<vexo::common::AsyncFunction<int>> uploadUsers(QList<int> userIds) override;
    std::shared_ptr<vexo::common::AsyncFunction<QList<int>>> getPendingUploads() override;

    // Queues the stored users among the ids at once, in the calling thread (the host's
    // own use, inside the caller's transaction); returns how many were queued.
    static int queue(IEntityService& entities, QList<int> const& userIds);

private:
    std::shared_ptr<IEntityService> entityService_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
};

} // namespace common
} // namespace vantor
