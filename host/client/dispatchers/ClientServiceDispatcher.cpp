/*
 * Answers the HTTP calls of one client service. Each POST method name maps to an Operation that
 * reads the body into a Prepared call. doDispatch resolves the caller from the token, parses the
 * body, applies the authorizator and the company check, then runs the call's task synchronously on
 * this thread and maps its end state to a status and answer. While a call with a request id runs,
 * its task is kept in the pending tasks under the token. This lets the cancel, terminate and
 * disconnect signals, connected in the constructor, reach it.
 */
#include "host/client/dispatchers/ClientServiceDispatcher.h"

#include "host/core/api/APIException.h"
#include "host/net/auth/IAuthenticationService.h"
#include "host/net/dispatcher/DispatchCaller.h"
#include "host/client/remote/ClientServiceJson.h"
#include "host/client/dispatchers/ClientServicesAuthorizator.h"
#include "host/core/serialization/Envelope.h"
#include "host/core/services/ICompanyAccessService.h"
#include "host/core/services/InvocationContext.h"

#include <QDebug>

namespace vantor {
namespace server {

using vexo::common::AsyncTask;

namespace {

// What a log line shows of a token: never the token itself.
QString tokenText(QString const& token)
{
    return token.isEmpty() ? QStringLiteral("<none>") : QStringLiteral("<present, %1 characters>").arg(token.size());
}

} // namespace

ClientServiceDispatcher::ClientServiceDispatcher(QString serviceName, std::type_index serviceType,
                                                 QMap<QString, Operation> operations,
                                                 std::shared_ptr<Authorizator> authorizator,
                                                 std::shared_ptr<common::IEntityService> entityService,
                                                 std::shared_ptr<common::IAuthenticationService> authenticationService,
                                                 std::shared_ptr<backend::ICompanyAccessService> companyAccessService)
    : QObject(nullptr)
    , DispatcherBase(nullptr, std::move(entityService), std::move(authenticationService), nullptr,
                     std::move(companyAccessService))
    , serviceName_(std::move(serviceName))
    , serviceType_(serviceType)
    , operations_(std::move(operations))
    , authorizator_(std::move(authorizator))
{
    // These connections route the meta object's signals to the slots that cancel or terminate
    // pending tasks. Without them, a cancelled call would run to its end.
    connect(meta_, &details::IDispatcherMeta::onClientDisconnected, this,
            &ClientServiceDispatcher::onClientDisconnected);
    connect(meta_, &details::IDispatcherMeta::onAsyncTaskCancelled, this,
            &ClientServiceDispatcher::onAsyncTaskCancelled);
    connect(meta_, &details::IDispatcherMeta::onAsyncTaskTerminated, this,
            &ClientServiceDispatcher::onAsyncTaskTerminated);
}

ClientServiceDispatcher::~ClientServiceDispatcher() = default;

bool ClientServiceDispatcher::canDispatch(QString const& verb, QString const& method)
{
    // Only POST requests for a method present in the map are accepted.
    return verb == QLatin1String("POST") && operations_.contains(method);
}

void ClientServiceDispatcher::doDispatch(QString const& authToken, QString const& method, QString const& body,
                                         std::experimental::optional<QUuid> requestId,
                                         std::experimental::optional<int> companyId, Responder responder)
{
    const auto operation = operations_.value(method);
    // value() returns an empty function for an absent name, so an unknown method, or one mapped to
    // an empty Operation, gets 404.
    if (!operation) {
        responder(HTTPStatusCode::NotFound, QStringLiteral("Method not found"));
        return;
    }
    backend::InvocationContext::Scope invocation;
    // Never the body: it carries personal data and photos.
    qDebug().noquote() << serviceName_ + QStringLiteral(":") << method << "request id"
                       << (requestId ? requestId->toString() : QStringLiteral("-")) << "token" << tokenText(authToken);

    // The lookups scope covers caller resolution and authorization, and is closed before the task
    // is obtained and run.
    common::AuthorizationHelper::CallScope lookups;
    const auto resolved = DispatchCaller::resolve(authToken, companyId, entityService_, authenticationService_.get(),
                                                  companyAccessService_.get());
    // The caller comes only from what the token resolves to, and nothing from the body can change
    // it.
    Caller caller{resolved.context, resolved.adminAndGroup};
    const bool companyRefused = resolved.companyRefused;
    // The session before the body: a caller without one costs no decoding.
    if (!caller.context.isValid()) {
        responder(HTTPStatusCode::Unauthorized, QStringLiteral("Authentication required"));
        return;
    }

    Prepared prepared;
    try {
        prepared = operation(body);
    } catch (common::ClientServiceJson::TooLarge const&) {
        responder(HTTPStatusCode::PayloadTooLarge, QStringLiteral("Payload too large."));
        return;
    } catch (...) {
        responder(HTTPStatusCode::BadRequest, QStringLiteral("Failed to parse JSON body."));
        return;
    }
    // Because this check comes after parsing, an unparsable body gets 400 even when no
    // authorizator is set.
    if (!authorizator_) {
        responder(HTTPStatusCode::Forbidden, QStringLiteral("Unable to authorize"));
        return;
    }
    // The company refusal is computed during resolution but answered only after the body has
    // parsed and an authorizator exists.
    if (companyRefused) {
        responder(HTTPStatusCode::Forbidden, QStringLiteral("Access denied"));
        return;
    }
    // A Prepared without an allowed function is refused in the same way as a failed check.
    if (!prepared.allowed || !prepared.allowed(*authorizator_, caller.context)) {
        if (caller.context.isValid())
            responder(HTTPStatusCode::Forbidden, QStringLiteral("Access denied"));
        else
            responder(HTTPStatusCode::Unauthorized, QStringLiteral("Authentication required"));
        return;
    }
    lookups.close();

    std::shared_ptr<vexo::common::AsyncFunction<QString>> task;
    try {
        // A missing obtain function and an exception thrown by obtain both leave task null, which
        // is answered 500.
        task = prepared.obtain ? prepared.obtain(caller) : nullptr;
    } catch (...) {
        task = nullptr;
    }
    if (!task) {
        responder(HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
        return;
    }
    // The task is registered under the token and request id, so the cancel and terminate slots can
    // find it while runSync blocks. It is removed afterwards, so later signals for that id find
    // nothing.
    if (requestId)
        addPendingTask(authToken, *requestId, task);
    task->runSync(false);
    if (requestId)
        removePendingTask(authToken, *requestId, task);

    switch (task->state()) {
    case AsyncTask::State::Finished:
        // A finished task without an available result still gets 500.
        if (task->resultAvailable())
            responder(HTTPStatusCode::OK, task->getResult());
        else
            responder(HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
        break;
    case AsyncTask::State::Failed:
        // An APIException is serialized into the answer envelope and sent with status 200. Only
        // failures that cannot be extracted this way become 500.
        if (const auto error = common::APIException::extractFromExceptionPtr(task->getStoredException())) {
            responder(HTTPStatusCode::OK, vexo::serialization::serializeToEnvelope(error->first, error->second));
        } else {
            // The answer stays generic; the log names the cause once.
            qWarning().noquote() << serviceName_ + QLatin1Char('/') + method << "failed:" << task->storedExceptionText();
            responder(HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
        }
        break;
    default:
        // Every other end state, such as a cancelled or terminated task, gets 204.
        responder(HTTPStatusCode::NoContent, QStringLiteral("Request has been terminated."));
        break;
    }
}

void ClientServiceDispatcher::onAsyncTaskCancelled(QUuid const& taskId, QString const& authToken)
{
    qInfo().noquote() << serviceName_ + QStringLiteral(": task cancelled:") << taskId.toString() << "token:"
                      << tokenText(authToken);
    // An unknown id, or a call made without a request id, leaves nothing to cancel.
    if (auto task = getPendingTask(authToken, taskId))
        task->cancel();
}

void ClientServiceDispatcher::onAsyncTaskTerminated(QUuid const& taskId, QString const& authToken)
{
    qInfo().noquote() << serviceName_ + QStringLiteral(": task terminated:") << taskId.toString() << "token:"
                      << tokenText(authToken);
    // As with cancellation, only a task still registered under this token and id is terminated.
    if (auto task = getPendingTask(authToken, taskId))
        task->terminate();
}

void ClientServiceDispatcher::onClientDisconnected(QString const& authToken)
{
    QList<std::shared_ptr<AsyncTask>> tasks;
    {
        // The tasks are taken out under the lock and terminated after it is released, so
        // terminate() runs without holding pendingTasksMutex_.
        std::lock_guard<std::recursive_mutex> lock(pendingTasksMutex_);
        // A token without pending tasks yields an empty list. Removing the whole entry drops every
        // request id of that client at once.
        tasks = pendingTasks_.value(authToken).values();
        pendingTasks_.remove(authToken);
    }
    for (auto const& task : tasks)
        if (task)
            task->terminate();
}

} // namespace server
} // namespace vantor
