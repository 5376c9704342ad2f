/*
 * Carries a service's calls to the remote host over HTTP and tracks the calls that carry a request
 * id. A PendingTaskLock registers a task in pending_ for the life of a call. sendHttpRequest marks
 * a request id answered once its post returns. A lock that goes with its id neither finished nor
 * answered relays a cancel to the server. Progress messages reach the task pending under their id,
 * and cancelling or terminating a task is relayed only while its id is still pending.
 */
#include "host/net/remote/RemoteServiceBase.h"

#include "host/core/api/HttpStatusException.h"
#include "host/core/api/RemoteException.h"
#include "host/core/api/RequestCanceledException.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/core/serialization/JsonDocumentReader.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

using vexo::serialization::JsonDocumentReader;

namespace vantor {
namespace remote {

using vexo::common::AsyncTask;

// Registers the task under a new random id. It throws when the owning service has already gone, so
// a lock never exists for a call that could not be tracked.
RemoteServiceBase::PendingTaskLock::PendingTaskLock(std::weak_ptr<RemoteServiceBase> service,
                                                    std::shared_ptr<AsyncTask> task)
    : service_(std::move(service))
    , task_(task)
    , id_(QUuid::createUuid())
{
    auto owner = service_.lock();
    if (!owner)
        throw std::runtime_error("The remote service is gone.");
    owner->addPending(id_, task);
}

RemoteServiceBase::PendingTaskLock::~PendingTaskLock()
{
    // A service that has already gone has no table to clean and no server to tell.
    auto owner = service_.lock();
    if (!owner)
        return;
    // The entry is removed first, so progress for this id no longer reaches the task.
    // removePending returns true only when the entry was still there without an answer. So an id
    // that sendHttpRequest never marked, for example because the post threw, gets a cancel unless
    // the call was finished.
    const bool unanswered = owner->removePending(id_);
    if (!finished_ && unanswered) {
        // The transport gave up while the server may still be working on the call.
        qInfo() << "Remote call left without an answer; cancelling it on the server. Request ID:" << id_;
        owner->relay(QStringLiteral("cancel"), id_);
    }
}

RemoteServiceBase::RemoteServiceBase(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                     std::shared_ptr<common::ServerControlService> serverControlService,
                                     std::shared_ptr<SignalClient> signalClient, QString serviceName)
    : QObject(nullptr)
    , serviceName_(std::move(serviceName))
    , taskService_(std::move(taskService))
    , serverControlService_(std::move(serverControlService))
    , signalClient_(std::move(signalClient))
{
    // Registers with the signal client under the service name; the destructor takes the
    // registration back.
    if (signalClient_)
        signalClient_->addService(serviceName_, this);
}

RemoteServiceBase::~RemoteServiceBase()
{
    detachFromSignalClient();
}

void RemoteServiceBase::detachFromSignalClient()
{
    if (signalClient_)
        signalClient_->removeService(this);
}

void RemoteServiceBase::datasetPersisting(QString const& json)
{
    qDebug() << "Dataset persisting in" << serviceName_ << json.size() << "characters";
}

void RemoteServiceBase::datasetPersisted(QString const& json)
{
    qDebug() << "Dataset persisted in" << serviceName_ << json.size() << "characters";
}

void RemoteServiceBase::handleProgressJson(QString const& json)
{
    // Expects data.first to be a request id and data.second a number; anything else is logged and
    // dropped. For example, {"data":{"first":"<id>","second":40}} reports 40 to the task pending
    // under that id.
    const QJsonObject data = JsonDocumentReader::read(json.toUtf8()).object().value(QStringLiteral("data")).toObject();
    const QUuid id(data.value(QStringLiteral("first")).toString());
    const QJsonValue value = data.value(QStringLiteral("second"));
    if (id.isNull() || !value.isDouble()) {
        qWarning() << "Progress data error in" << serviceName_;
        return;
    }
    // The task is found and its weak reference locked under the mutex, but reportProgress runs
    // after the lock is released. An id that is no longer pending, or whose task has gone, gets
    // nothing.
    std::shared_ptr<AsyncTask> task;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        auto found = pending_.constFind(id);
        if (found != pending_.constEnd())
            task = found->task.lock();
    }
    if (task)
        task->reportProgress(value.toInt());
}

bool RemoteServiceBase::isPending(QUuid const& requestId) const
{
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pending_.contains(requestId);
}

QString RemoteServiceBase::makeUrl(QString const& service, QString const& method) const
{
    // The server URL is stripped of user info and any trailing slash, so the join gives exactly
    // one slash. With no server control service the URL is relative. For example, base B/ with
    // service Orders and method get list gives B/api/Orders/get%20list.
    QString base = serverControlService_ ? serverControlService_->getServerUrl().toString(QUrl::RemoveUserInfo |
                                                                                            QUrl::StripTrailingSlash)
                                         : QString();
    return base + QStringLiteral("/api/") + QString::fromLatin1(QUrl::toPercentEncoding(service)) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(method));
}

QByteArray RemoteServiceBase::sendHttpRequest(QUrl const& url, QByteArray const& body,
                                              std::experimental::optional<QUuid> requestId, bool cancellable)
{
    if (!serverControlService_)
        throw common::RemoteException(QStringLiteral("No server connection"), QStringLiteral("TransportException"),
                                      QStringLiteral("The remote service has no server connection."));
    // Request-id goes out only for calls that carry one, and company-id only when a company is
    // set.
    common::ServerControlService::Headers headers;
    headers.append({"auth-token", serverControlService_->getAuthToken().toUtf8()});
    if (requestId)
        headers.append({"request-id", requestId->toByteArray(QUuid::WithoutBraces)});
    if (const auto company = serverControlService_->getCompanyId())
        headers.append({"company-id", QByteArray::number(*company)});
    // callGoingOut is emitted before the post, while the call is out. markAnswered runs after the
    // post returns, whatever its status; it is skipped when the post throws.
    if (requestId)
        emit callGoingOut(*requestId);
    const auto reply = serverControlService_->post(url, body, headers);
    if (requestId)
        markAnswered(*requestId);
    switch (reply.status) {
    case 200:
        // An empty body comes back as a null QByteArray.
        return reply.body.isEmpty() ? QByteArray() : reply.body;
    // A cancellable call reads 204 as termination and throws RequestCanceledException; any other
    // call takes it as an empty result.
    case 204:
        if (cancellable)
            throw common::RequestCanceledException(QStringLiteral("Request has been terminated."));
        return QByteArray();
    default: {
        // The body is collapsed to single spaces and cut to 200 characters plus an ellipsis. The
        // Retry-After header is parsed into the exception for callers that back off.
        QString text = QString::fromUtf8(reply.body).simplified();
        if (text.size() > 200)
            text = text.left(200) + QStringLiteral("...");
        throw common::HttpStatusException(
            QStringLiteral("The server answered with HTTP status %1: %2").arg(reply.status).arg(text),
            QStringLiteral("HttpStatusException"),
            QStringLiteral("POST %1 answered %2").arg(url.toString(QUrl::RemoveUserInfo)).arg(reply.status),
            reply.status, text, common::HttpStatusException::parseRetryAfter(reply.header("Retry-After")));
    }
    }
}

QPair<QString, std::experimental::optional<QString>> RemoteServiceBase::getSignalName(QString const& json,
                                                                                       QString const& key) const
{
    QPair<QString, std::experimental::optional<QString>> result;
    // Reads json[key].signalName and json[key].typeInfo. When either is missing or not a string,
    // the name stays empty and the type stays unset.
    const QJsonObject message = JsonDocumentReader::read(json.toUtf8()).object().value(key).toObject();
    const QJsonValue name = message.value(QStringLiteral("signalName"));
    if (name.isString())
        result.first = name.toString();
    const QJsonValue type = message.value(QStringLiteral("typeInfo"));
    if (type.isString())
        result.second = type.toString();
    return result;
}

void RemoteServiceBase::handleAsyncTaskCancellation(std::shared_ptr<AsyncTask>, QUuid requestId)
{
    // A call that is no longer out (it ended, or never went out) has nothing to cancel.
    if (isPending(requestId))
        relay(QStringLiteral("cancel"), requestId);
}

// Just as with cancellation, only a call that is still out is terminated.
void RemoteServiceBase::handleAsyncTaskTermination(std::shared_ptr<AsyncTask>, QUuid requestId)
{
    if (isPending(requestId))
        relay(QStringLiteral("terminate"), requestId);
}

void RemoteServiceBase::relay(QString const& what, QUuid const& requestId)
{
    // A null id, or a missing server or task service, sends nothing.
    if (requestId.isNull() || !serverControlService_ || !taskService_)
        return;
    // The server, service name and token are captured by value now. The relay task never touches
    // this object and carries the token in force at this moment.
    auto server = serverControlService_;
    const QString service = serviceName_;
    const QString token = server->getAuthToken();
    auto task = taskService_->createTask([server, service, token, what, requestId](std::shared_ptr<AsyncTask>) {
        QJsonObject body;
        body.insert(QStringLiteral("service"), service);
        try {
            QUrl url = server->getServerUrl();
            // setPath replaces the whole path of the server URL, so the post goes to /tasks/cancel
            // or /tasks/terminate with the service name in the body.
            url.setPath(QStringLiteral("/tasks/") + what);
            const auto reply = server->post(url, QJsonDocument(body).toJson(QJsonDocument::Compact),
                                            {{"auth-token", token.toUtf8()},
                                             {"request-id", requestId.toByteArray(QUuid::WithoutBraces)}});
            if (reply.status != 200)
                qWarning() << "The server answered the" << what << "of request" << requestId << "with status"
                           << reply.status;
        } catch (std::exception const& e) {
            qWarning() << "Could not carry the" << what << "of request" << requestId << "to the server:" << e.what();
        }
    });
    task->runUnmanaged();
}

void RemoteServiceBase::addPending(QUuid const& id, std::shared_ptr<AsyncTask> const& task)
{
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // insert replaces an entry with the same id, and each new entry starts unanswered.
    pending_.insert(id, PendingCall{task, false});
}

bool RemoteServiceBase::removePending(QUuid const& id)
{
    std::lock_guard<std::mutex> lock(pendingMutex_);
    auto found = pending_.find(id);
    if (found == pending_.end())
        return false;
    // A missing id returns false, so removing an id a second time relays nothing.
    const bool unanswered = !found->answered;
    pending_.erase(found);
    return unanswered;
}

void RemoteServiceBase::markAnswered(QUuid const& id)
{
    std::lock_guard<std::mutex> lock(pendingMutex_);
    auto found = pending_.find(id);
    // An id that is no longer pending is ignored.
    if (found != pending_.end())
        found->answered = true;
}

} // namespace remote
} // namespace vantor
