/*
 * Implements the non-template parts of the HTTPS client. These are construction on the given
 * thread with an empty base string, the keep-alive pointer that tasks capture, and turning a
 * stored failure into readable text. The self-check follows the same pattern as postDataList: an
 * unstarted function task that holds self and a raw invoker pointer, runs one synchronous post and
 * sets its result.
 */
#include "backend/SelvaranInvokerService.h"

#include "host/net/web/RequestFailure.h"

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
    // weak_from_this gives null when no shared_ptr owns the invoker; tasks then hold nothing and
    // rely on the raw pointer alone.
    return weak_from_this().lock();
}

QString SelvaranInvokerService::causeOf(std::exception_ptr failure)
{
    // Null when post saw no success but stored no exception.
    if (!failure)
        return QStringLiteral("the request did not end");
    try {
        std::rethrow_exception(failure);
    } catch (vexo::common::RequestFailure const& e) {
        return e.cause();
    } catch (std::exception const& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

std::shared_ptr<vexo::common::AsyncFunction<bool>> SelvaranInvokerService::healthCheck(QString const& url,
                                                                                       SelvaranSelfCheck const& check,
                                                                                       FailureCause cause)
{
    auto self = keepAlive();
    SelvaranInvokerService* invoker = this;
    return getTaskService()->createFunction<bool>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>(
        [self, invoker, url, check, cause](std::shared_ptr<vexo::common::AsyncFunction<bool>> function) {
            // cause.get() is null when no cause was passed, and post writes a cause only through a
            // non-null pointer.
            const bool ok = invoker->post(url, check, cause.get());
            if (debugLinesOn())
                qDebug() << (ok ? "[SELVARAN] HealthCheck succeeded" : "[SELVARAN] HealthCheck failed");
            function->setResult(ok);
        }));
}

} // namespace backend
} // namespace vantor
