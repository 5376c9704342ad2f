#pragma once

#include "host/core/api/RequestCanceledException.h"
#include "host/client/remote/ClientServiceJson.h"
#include "host/net/remote/RemoteServiceBase.h"
#include "host/core/tasks/AsyncFunction.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QDebug>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>

namespace vantor {
namespace remote {

// Base of the client's proxies of the host's own client services: each operation is
// one remote call "/api/<service>/<method>" on the remote service base (the session's
// token, the call's request id, the company), its body a ClientServiceJson object and
// its answer an envelope. A cancellation, time-out or termination of the call's task
// is carried to the server. The services send no signals or callbacks.
class RemoteClientServiceBase : public RemoteServiceBase
{
    Q_OBJECT

public:
    RemoteClientServiceBase(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                            std::shared_ptr<common::ServerControlService> serverControlService,
                            std::shared_ptr<SignalClient> signalClient, QString serviceName);
    ~RemoteClientServiceBase() override;

    void handleSignalJson(QString const& json) override;
    void handleCallbackJson(QString const& json) override;
    void removeCallback(QString const& json) override;

protected:
    // An unstarted function whose body sends the body writeBody writes to the method and hands what
    // readData reads from the answer's data to the function's result. Bodies and
    // answers never appear in a log line (they carry personal data and photos).
    template <typename T>
    std::shared_ptr<vexo::common::AsyncFunction<T>> call(QString const& method,
                                                         common::ClientServiceJson::Writer const& writeBody,
                                                         std::function<T(cereal::JSONInputArchive&)> readData)
    {
        // The body is written now, in the caller's thread, from what the caller handed
        // in; one that cannot be written (a content beyond the limit) fails the call
        // before anything is sent.
        QString body;
        std::string failure;
        try {
            body = common::ClientServiceJson::object(writeBody);
        } catch (std::exception const& e) {
            failure = e.what();
        }
        std::weak_ptr<RemoteServiceBase> weak = shared_from_this();
        auto cell = std::make_shared<RequestIdCell>();
        const QString service = serviceName_;
        auto function = taskService_->createFunction<T>(std::function<void(
                                                            std::shared_ptr<vexo::common::AsyncFunction<T>>)>(
            [weak, cell, service, method, body, failure, readData](std::shared_ptr<vexo::common::AsyncFunction<T>> self) {
                if (!failure.empty())
                    throw std::runtime_error(failure);
                PendingTaskLock lock(weak, self);
                auto owner = std::static_pointer_cast<RemoteClientServiceBase>(weak.lock());
                if (!owner)
                    throw std::runtime_error("The remote service is gone.");
                cell->set(lock.getId());
                // Ended before the id was in the cell: the call must not go out at all.
                if (endedOtherwise(*self)) {
                    lock.setFinished();
                    return;
                }
                qInfo().noquote() << "Starting remote call:" << service + QStringLiteral("::") + method
                                  << "- Request ID:" << lock.getId().toString();
                T result{};
                try {
                    const QByteArray answer =
                        owner->sendHttpRequest(QUrl(owner->makeUrl(service, method), QUrl::TolerantMode),
                                               body.toUtf8(), lock.getId(), true);
                    common::ClientServiceJson::readEnvelope(
                        answer, [&result, &readData](cereal::JSONInputArchive& archive) { result = readData(archive); });
                } catch (common::RequestCanceledException const&) {
                    lock.setFinished();
                    // Cancelled (or timed out, or terminated) here: ended that way already;
                    // ended by the server on its own: no success.
                    if (endedOtherwise(*self))
                        return;
                    throw;
                }
                lock.setFinished();
                self->setResult(result);
            }));
        addRelays(function, cell, method);
        return function;
    }

private:
    // The request id of one call, written by its body and read by its relays.
    class RequestIdCell
    {
    public:
        void set(QUuid const& id);
        QUuid get() const;

    private:
        mutable std::mutex mutex_;
        QUuid id_;
    };

    static bool endedOtherwise(vexo::common::AsyncTask const& task);
    void addRelays(std::shared_ptr<vexo::common::AsyncTask> const& task, std::shared_ptr<RequestIdCell> cell,
                   QString const& method);
};

} // namespace remote
} // namespace vantor
