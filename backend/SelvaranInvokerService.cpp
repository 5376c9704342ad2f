#include "backend/SelvaranInvokerService.h"

namespace vantor {
namespace backend {

SelvaranInvokerService::SelvaranInvokerService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                               QThread* thread)
    : SerializedWebServiceBase(std::move(taskService), QString(), thread)
{
}

SelvaranInvokerService::~SelvaranInvokerService() = default;

std::shared_ptr<SelvaranInvokerService> SelvaranInvokerService::keepAlive()
{
    return weak_from_this().lock();
}

std::shared_ptr<vexo::common::AsyncFunction<bool>> SelvaranInvokerService::healthCheck(QString const& url,
                                                                                       SelvaranSelfCheck const& check)
{
    auto self = keepAlive();
    SelvaranInvokerService* invoker = this;
    return getTaskService()->createFunction<bool>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>(
        [self, invoker, url, check](std::shared_ptr<vexo::common::AsyncFunction<bool>> function) {
            const bool ok = invoker->post(url, check);
            if (debugLinesOn())
                qDebug() << (ok ? "[SELVARAN] HealthCheck succeeded" : "[SELVARAN] HealthCheck failed");
            function->setResult(ok);
        }));
}

} // namespace backend
} // namespace vantor
