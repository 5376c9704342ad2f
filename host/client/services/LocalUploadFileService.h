#pragma once

#include "host/core/services/IUploadFileService.h"

#include <memory>

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {

class IEntityService;

// The file store in the host database (table "StoredFile": id, label, content). Ids
// are generated here (QUuid), so no caller's text ever names a file's place.
class LocalUploadFileService : public IUploadFileService
{
public:
    LocalUploadFileService(std::shared_ptr<IEntityService> entityService,
                           std::shared_ptr<vexo::common::AsyncTaskService> taskService);

    std::shared_ptr<vexo::common::AsyncFunction<QUuid>> uploadFile(QByteArray content, QString fileName) override;
    std::shared_ptr<vexo::common::AsyncFunction<QByteArray>> downloadFile(QUuid fileId) override;
    std::shared_ptr<vexo::common::AsyncFunction<bool>> removeFile(QUuid fileId) override;

    // The same operations run at once in the calling thread (the host's own use).
    static QUuid store(IEntityService& entities, QByteArray const& content, QString const& fileName);
    // Empty when there is no such file.
    static QByteArray load(IEntityService& entities, QUuid const& fileId);

private:
    std::shared_ptr<IEntityService> entityService_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
};

} // namespace common
} // namespace vantor
