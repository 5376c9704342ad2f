/*
 * Declares the photo service, which keeps the entity service it reads the file store with and the
 * task service its one call runs on.
 */
#pragma once

#include "host/core/services/IMonitorAPIService.h"

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {

class IEntityService;

// User photos from the host's file store.
class LocalMonitorAPIService : public IMonitorAPIService
{
public:
    LocalMonitorAPIService(std::shared_ptr<IEntityService> entityService,
                           std::shared_ptr<vexo::common::AsyncTaskService> taskService);

    // The task captures the id, so the call returns before any read is made.
    std::shared_ptr<vexo::common::AsyncFunction<QImage>> getUserPhoto(QUuid photoId) override;

private:
    std::shared_ptr<IEntityService> entityService_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
};

} // namespace common
} // namespace vantor
