#pragma once

#include "backend/SelvaranCardRead.h"
#include "backend/SelvaranSelfCheck.h"
#include "backend/SelvaranVisitor.h"
#include "backend/SelvaranWorkerPid.h"
#include "backend/SerializedWebServiceBase.h"
#include "backend/VEXOSerializer.h"
#include "host/tasks/AsyncFunction.h"
#include "host/tasks/AsyncTaskService.h"

#include <QDebug>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <atomic>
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

    template <typename T>
    std::shared_ptr<vexo::common::AsyncFunction<bool>> postDataList(QString const& url, QList<T> const& list)
    {
        auto self = keepAlive();
        SelvaranInvokerService* invoker = this;
        return getTaskService()->createFunction<bool>(
            std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>(
                [self, invoker, url, list](std::shared_ptr<vexo::common::AsyncFunction<bool>> function) {
                    const bool debug = debugLinesOn();
                    if (debug)
                        qDebug() << "[SELVARAN] SendData" << url;
                    const bool ok = invoker->post(url, list);
                    if (debug)
                        qDebug() << (ok ? "[SELVARAN] SendData succeeded" : "[SELVARAN] SendData failed");
                    function->setResult(ok);
                }));
    }

    std::shared_ptr<vexo::common::AsyncFunction<bool>> healthCheck(QString const& url, SelvaranSelfCheck const& check);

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
    bool post(QString const& url, T const& data)
    {
        bool ok = false;
        try {
            doPost<T>(url, data, Headers(), false, false, requestTimeoutMs_)
                ->onEnded([&ok](std::shared_ptr<vexo::common::AsyncTask>, bool success) { ok = success; }, true,
                          nullptr)
                ->runSync(true);
        } catch (...) {
            // A failure of the post is reported as false, never to the caller.
        }
        return ok;
    }

    std::atomic<int> requestTimeoutMs_{defaultRequestTimeoutMs};
};

} // namespace backend
} // namespace vantor
