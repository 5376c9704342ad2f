#pragma once

#include "host/core/api/ICallback.h"
#include "host/core/tasks/AsyncTask.h"
#include "host/core/tasks/DelegateConnection.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <experimental/optional>
#include <memory>
#include <mutex>

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class ServerControlService;
template <typename T>
class MessageEnvelope;
} // namespace common

namespace remote {

class SignalClient;

// Base of the client-side proxies of remote services. A call is one POST of the
// operation's argument record to "<server>/api/<service>/<method>" with the session's
// "auth-token", the call's "request-id" and, when the session acts for a company,
// "company-id"; the answer is a reply envelope. The base keeps the calls that are out
// (pending calls), carries their cancellation and termination to the server, hands
// progress the server reports to their tasks, and receives the service's signal and
// callback messages through the signal client.
//
// Must be owned by a std::shared_ptr: pending calls and signal delivery use the weak
// self-reference.
class RemoteServiceBase : public QObject, public std::enable_shared_from_this<RemoteServiceBase>
{
    Q_OBJECT

public:
    // Registers a task as a pending remote call of the service for its lifetime and
    // gives it a request id. A call whose lock goes without setFinished() and that had
    // no answer yet (the transport gave up) is cancelled on the server.
    class PendingTaskLock
    {
    public:
        // Throws std::runtime_error when the service is gone.
        PendingTaskLock(std::weak_ptr<RemoteServiceBase> service, std::shared_ptr<vexo::common::AsyncTask> task);
        ~PendingTaskLock();

        PendingTaskLock(PendingTaskLock const&) = delete;
        PendingTaskLock& operator=(PendingTaskLock const&) = delete;

        QUuid getId() const { return id_; }
        void setFinished() { finished_ = true; }

    private:
        std::weak_ptr<RemoteServiceBase> service_;
        std::weak_ptr<vexo::common::AsyncTask> task_;
        QUuid id_;
        bool finished_ = false;
    };

    RemoteServiceBase(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                      std::shared_ptr<common::ServerControlService> serverControlService,
                      std::shared_ptr<SignalClient> signalClient, QString serviceName);
    ~RemoteServiceBase() override;

    QString getServiceName() const { return serviceName_; }

    // Messages the signal client delivers for this service.
    virtual void datasetPersisting(QString const& json);
    virtual void datasetPersisted(QString const& json);
    virtual void handleSignalJson(QString const& json) = 0;
    virtual void handleCallbackJson(QString const& json) = 0;
    virtual void removeCallback(QString const& json) = 0;
    // {"data": {"first": request id, "second": value}}: reported on that pending call's task.
    virtual void handleProgressJson(QString const& json);

    // One remote call: POSTs the argument text and reads the reply envelope of T;
    // throws on a transport failure, an unreadable reply or an error envelope.
    // Defined with the proxies that instantiate it.
    template <typename T>
    common::MessageEnvelope<T> remoteEnvelopeCall(QString const& service, QString const& method, QString const& body,
                                                  bool hideRequestBody, bool hideResponseBody,
                                                  std::experimental::optional<QUuid> requestId);

    // Whether a call with this request id is out.
    bool isPending(QUuid const& requestId) const;

signals:
    // The call with this request id is posted now (emitted in the call's thread, right
    // before the request goes to the server): from here on its cancellation reaches the
    // server with that id.
    void callGoingOut(QUuid requestId);

protected:
    // "<server>/api/<service>/<method>", each name a percent-encoded path segment.
    QString makeUrl(QString const& service, QString const& method) const;
    // POSTs the body in the calling thread and returns the answer's body (null when
    // empty). 200: the body. 204 (the server ended the call without an answer): with
    // cancellable, RequestCanceledException, else a null array. Any other status, or
    // no answer: RemoteException naming it.
    QByteArray sendHttpRequest(QUrl const& url, QByteArray const& body, std::experimental::optional<QUuid> requestId,
                               bool cancellable);
    // The name ("signalName") and type text ("typeInfo") of the message under key; a
    // null name when the text holds no such message.
    QPair<QString, std::experimental::optional<QString>> getSignalName(QString const& json, QString const& key) const;
    // Carry a cancellation (also a time-out) or a termination of the call with that
    // request id to the server, in the background. A call that is not out (a null id,
    // or one that already ended) carries nothing.
    void handleAsyncTaskCancellation(std::shared_ptr<vexo::common::AsyncTask> task, QUuid requestId);
    void handleAsyncTaskTermination(std::shared_ptr<vexo::common::AsyncTask> task, QUuid requestId);
    // Stops signal delivery to this object; derived classes call it first in their
    // destructor (the base's destructor does it too).
    void detachFromSignalClient();

    QString serviceName_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
    std::shared_ptr<common::ServerControlService> serverControlService_;
    std::shared_ptr<SignalClient> signalClient_;
    QMap<QUuid, std::shared_ptr<common::ICallback>> callbacks_;
    QMap<QUuid, vexo::common::DelegateConnection> callbackConnections_;
    std::recursive_mutex callbacksMutex_;

private:
    struct PendingCall {
        std::weak_ptr<vexo::common::AsyncTask> task;
        bool answered = false;
    };

    void addPending(QUuid const& id, std::shared_ptr<vexo::common::AsyncTask> const& task);
    // Removes the call; true when it never got an answer.
    bool removePending(QUuid const& id);
    void markAnswered(QUuid const& id);
    void relay(QString const& what, QUuid const& requestId);

    mutable std::mutex pendingMutex_;
    QMap<QUuid, PendingCall> pending_;
};

} // namespace remote
} // namespace vantor
