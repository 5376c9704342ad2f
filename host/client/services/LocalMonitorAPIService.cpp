/*
 * Serves user photos by reading the photo's bytes from the file store through
 * LocalUploadFileService::load and decoding them as an image inside a task.
 */
#include "host/client/services/LocalMonitorAPIService.h"

#include "host/client/services/LocalUploadFileService.h"
#include "host/core/services/IEntityService.h"
#include "host/core/tasks/AsyncTaskService.h"

namespace vantor {
namespace common {

LocalMonitorAPIService::LocalMonitorAPIService(std::shared_ptr<IEntityService> entityService,
                                               std::shared_ptr<vexo::common::AsyncTaskService> taskService)
    : entityService_(std::move(entityService)), taskService_(std::move(taskService))
{
}

std::shared_ptr<vexo::common::AsyncFunction<QImage>> LocalMonitorAPIService::getUserPhoto(QUuid photoId)
{
    auto entities = entityService_;
    // A null id or an unknown file loads as empty bytes, which decode to a null image rather than
    // a failure.
    return taskService_->createFunction<QImage>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<QImage>>)>(
        [entities, photoId](std::shared_ptr<vexo::common::AsyncFunction<QImage>> function) {
            // QImage decodes untrusted bytes safely: garbage gives a null image.
            function->setResult(QImage::fromData(LocalUploadFileService::load(*entities, photoId)));
        }));
}

} // namespace common
} // namespace vantor
