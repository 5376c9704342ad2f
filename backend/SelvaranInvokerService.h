#pragma once

#include "common/SelvaranCardRead.h"
#include "common/SelvaranSelfCheck.h"
#include "common/SelvaranVisitor.h"
#include "common/SelvaranWorkerPid.h"
#include "backend/SerializedWebServiceBase.h"
#include "backend/VEXOSerializer.h"
#include "host/core/tasks/AsyncFunction.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QDebug>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <atomic>
#include <exception>
#include <memory>

class QThread;

namespace vantor {
namespace backend {

// The synchronisation service's HTTPS client. Each post is an unstarted function task
// whose result is true when the request succeeded; the reply is never read. The TLS
// settings (client certificate, ignorable SSL errors) are those of the web-service
// base, copied into every request when it starts.
class SelvaranInvokerService
    : public vexo::common::SerializedWebServiceBase<details::VEXOSerializer, details::VEXODeserializer>,
      public std::enable_shared_from_this<SelvaranInvokerService>
{
public:
    static constexpr int defaultRequestTimeoutMs = 10000;

    SelvaranInvokerService(std::shared_ptr<vexo::common::AsyncTaskService> taskService, QThread* thread);
    ~SelvaranInvokerService() override;

    // Why a post failed, filled in by the post before its result is reported.
    using FailureCause = std::shared_ptr<QString>;

    template <typename T>
    std::shared_ptr<vexo::common::AsyncFunction<bool>> postDataList(QString const& url, QList<T> const& list)
    {
        return postDataList(url, list, nullptr);
    }

    // As above; a failed post writes its cause (words such as "connection refused",
    // "HTTP status 500") into cause.
    template <typename T>
    std::shared_ptr<vexo::common::AsyncFunction<bool>> postDataList(QString const& url, QList<T> const& list,
                                                                    FailureCause cause)
    {
        auto self = keepAlive();
        SelvaranInvokerService* invoker = this;
        return getTaskService()->createFunction<bool>(
            std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>(
                [self, invoker, url, list, cause](std::shared_ptr<vexo::common::AsyncFunction<bool>> function) {
                    const bool debug = debugLinesOn();
                    if (debug)
                        qDebug() << "[SELVARAN] SendData" << url;
                    const bool ok = invoker->post(url, list, cause.get());
                    if (debug)
                        qDebug() << (ok ? "[SELVARAN] SendData succeeded" : "[SELVARAN] SendData failed");
                    function->setResult(ok);
                }));
    }

    std::shared_ptr<vexo::common::AsyncFunction<bool>> healthCheck(QString const& url, SelvaranSelfCheck const& check,
                                                                   FailureCause cause = nullptr);

    // The time limit of one request (10 s unless changed; tests of unreachable HFEs
    // shorten it).
    void setRequestTimeout(int milliseconds) { requestTimeoutMs_ = milliseconds; }
    int requestTimeout() const { return requestTimeoutMs_; }

    // Whether debug lines are written at all: with debug output off, a line is skipped
    // before anything of it is formatted.
    static bool debugLinesOn() { return QLoggingCategory::defaultCategory()->isDebugEnabled(); }

private:
    // Tasks keep the invoker alive while they exist when it is owned by a shared pointer.
    std::shared_ptr<SelvaranInvokerService> keepAlive();

    // One POST, run to its end in the calling thread; any exception counts as failure.
    template <typename T>
    bool post(QString const& url, T const& data, QString* cause)
    {
        bool ok = false;
        std::exception_ptr failure;
        try {
            auto request = doPost<T>(url, data, Headers(), false, false, requestTimeoutMs_);
            request->onEnded([&ok](std::shared_ptr<vexo::common::AsyncTask>, bool success) { ok = success; }, true,
                             nullptr)
                ->runSync(true);
            if (!ok)
                failure = request->getStoredException();
        } catch (...) {
            // A failure of the post is reported as false, never to the caller.
            failure = std::current_exception();
        }
        if (!ok && cause)
            *cause = causeOf(failure);
        return ok;
    }

    static QString causeOf(std::exception_ptr failure);

    std::atomic<int> requestTimeoutMs_{defaultRequestTimeoutMs};
};

} // namespace backend
} // namespace vantor
