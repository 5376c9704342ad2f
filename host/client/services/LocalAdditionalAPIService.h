/*
 * Declares the card-number service that reads the host database through an entity service and runs
 * its calls on a task service. numberIsFree() is the same check, made at once in the calling
 * thread.
 */
#pragma once

#include "host/core/services/IAdditionalAPIService.h"

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {

class IEntityService;

// Card numbers over the host database.
class LocalAdditionalAPIService : public IAdditionalAPIService
{
public:
    LocalAdditionalAPIService(std::shared_ptr<IEntityService> entityService,
                              std::shared_ptr<vexo::common::AsyncTaskService> taskService);

    std::shared_ptr<vexo::common::AsyncFunction<QString>> generateCardNumber() override;
    std::shared_ptr<vexo::common::AsyncFunction<bool>> isCardNumberFree(QString number) override;

    // True when no Card has exactly this number; no trimming is done here.
    static bool numberIsFree(IEntityService& entities, QString const& number);

private:
    std::shared_ptr<IEntityService> entityService_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
};

} // namespace common
} // namespace vantor
