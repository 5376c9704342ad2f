/*
 * Dispatches SelvaranAPIService operations that arrive as a method name and a body. doDispatch
 * routes each method to its dispatch function, and every operation except _removeCallback goes
 * through dispatchOperation: it resolves the caller and company, decodes the body, authorizes,
 * obtains the task from an override or the service, runs it and answers once. A shared replied
 * flag links the result, finish and failure handlers to the fallback answer after runSync. Tasks
 * with a request id stay in the pending table while they run, so client cancel, terminate and
 * disconnect signals reach them; a disconnect also drops the token's callbacks, as removeCallback
 * does for one id.
 */
#include "server/SelvaranAPIServiceDispatcher.h"

#include "common/EmptyArgs.h"
#include "common/SelvaranAPIService_DoHfeHealthCheck.h"
#include "common/SelvaranAPIService_SaveConfig.h"
#include "common/SelvaranAPIService_WorkerDataProxy.h"
#include "common/SignalWrapper.h"
#include "host/core/api/APIException.h"
#include "host/core/api/AuthorizationHelper.h"
#include "host/net/auth/IAuthenticationService.h"
#include "host/net/dispatcher/DispatchCaller.h"
#include "host/core/services/APIDataSanitizer.h"
#include "host/core/services/ICompanyAccessService.h"
#include "host/core/services/InvocationContext.h"
#include "serialization/Envelope.h"
#include "server/TokenLogText.h"

#include <QDebug>
#include <QPair>
#include <QPointer>

#include <vector>

namespace vantor {
namespace server {

namespace {

const QString serviceName = QStringLiteral("SelvaranAPIService");
const QString methodRemoveCallback = QStringLiteral("_removeCallback");
const QString methodGetConfig = QStringLiteral("getConfig");
const QString methodSynchronize = QStringLiteral("synchronizeDataWithHfes");
const QString methodSaveConfig = QStringLiteral("saveConfig");
const QString methodHealthCheck = QStringLiteral("doHfeHealthCheck");
const QString methodWorkerData = QStringLiteral("WorkerDataProxy");

// The success envelope for operations with no result: code 0 and an empty text.
QString okEnvelope()
{
    return vexo::serialization::serializeToEnvelope(0, QString());
}

// The failure handler every operation registers. A failure that is no service error
// is answered 500 without its text; the log names it once.
vexo::common::AsyncTask::Handler failureHandler(QString const& method, std::shared_ptr<bool> replied,
                                                IDispatcher::Responder responder)
{
    // replied is set before answering, so the fallback in dispatchOperation after runSync does not
    // answer a second time.
    return [method, replied, responder](std::shared_ptr<vexo::common::AsyncTask> task) {
        *replied = true;
        // An APIException yields a code and a text, answered 200 with an error envelope; the
        // client reads the failure from the envelope, not from the status.
        const auto error = common::APIException::extractFromExceptionPtr(task->getStoredException());
        if (error) {
            const QString text = vexo::serialization::serializeToEnvelope(error->first, error->second);
            responder(HTTPStatusCode::OK, text);
            qDebug().noquote() << "SelvaranAPIServiceDispatcher: reply" << text;
        } else {
            qWarning().noquote() << "SelvaranAPIServiceDispatcher:" << serviceName + QLatin1Char('/') + method
                                 << "failed:" << task->storedExceptionText();
            responder(HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
        }
    };
}

// The finish handler of the operations without a result.
vexo::common::AsyncTask::Handler finishHandler(std::shared_ptr<bool> replied, IDispatcher::Responder responder)
{
    // For tasks without a result: any finish answers 200 with the code-0 envelope.
    return [replied, responder](std::shared_ptr<vexo::common::AsyncTask>) {
        *replied = true;
        responder(HTTPStatusCode::OK, okEnvelope());
    };
}

} // namespace

// What dispatchOperation learns about the caller: the session context for the authorizator, and
// the administrator with its group, which getConfig uses to sanitize its result.
struct SelvaranAPIServiceDispatcher::Caller {
    common::CallerContext context;
    common::AuthorizationHelper::AdminAndGroup adminAndGroup;
};

SelvaranAPIServiceDispatcher::SelvaranAPIServiceDispatcher(
    std::shared_ptr<common::ISelvaranAPIService> service, std::shared_ptr<common::IEntityService> entityService,
    std::shared_ptr<common::IAuthenticationService> authenticationService,
    std::shared_ptr<common::EntityCacheService> entityCacheService,
    std::shared_ptr<backend::ICompanyAccessService> companyAccessService)
    : QObject(nullptr)
    , Base(std::move(service), std::move(entityService), std::move(authenticationService),
           std::move(entityCacheService), std::move(companyAccessService))
{
    // Each meta_ signal is bound to a slot of this object, so Qt drops the connections when the
    // dispatcher is destroyed.
    connect(meta_, &details::IDispatcherMeta::onClientDisconnected, this,
            &SelvaranAPIServiceDispatcher::onClientDisconnected);
    connect(meta_, &details::IDispatcherMeta::onAsyncTaskCancelled, this,
            &SelvaranAPIServiceDispatcher::onAsyncTaskCancelled);
    connect(meta_, &details::IDispatcherMeta::onAsyncTaskTerminated, this,
            &SelvaranAPIServiceDispatcher::onAsyncTaskTerminated);
}

SelvaranAPIServiceDispatcher::~SelvaranAPIServiceDispatcher() = default;

std::shared_ptr<SelvaranAPIServiceDispatcher::Authorizator> SelvaranAPIServiceDispatcher::getAuthorizator()
{
    // The mutex lets setAuthorizator swap the authorizator while requests run; each caller gets
    // its own shared_ptr, so a swap does not free the one a request is using.
    std::lock_guard<std::mutex> lock(authorizatorMutex_);
    return authorizator_;
}

void SelvaranAPIServiceDispatcher::setAuthorizator(std::shared_ptr<Authorizator> authorizator)
{
    std::lock_guard<std::mutex> lock(authorizatorMutex_);
    authorizator_ = std::move(authorizator);
}

void SelvaranAPIServiceDispatcher::initSignalConnections()
{
    // With no service or no meta object there is nothing to forward, and no signal is connected.
    if (!service_ || !service_->meta())
        return;
    connect(service_->meta(), &common::details::ISelvaranAPIServiceMeta::configUpdated, this,
            &SelvaranAPIServiceDispatcher::on_configUpdated);
}

void SelvaranAPIServiceDispatcher::on_configUpdated()
{
    // Forwards configUpdated to clients as a named signal with empty arguments, serialized under
    // the root name "signal".
    common::SignalWrapper<common::EmptyArgs> wrapper;
    wrapper.signalName = QStringLiteral("configUpdated");
    emit meta_->signalDispatch(serviceName, vexo::serialization::serialize(wrapper, QStringLiteral("signal")));
}

bool SelvaranAPIServiceDispatcher::canDispatch(QString const& verb, QString const& method)
{
    // Built once, on the first call; an unknown method is refused before the verb is looked at.
    static const QStringList methods{methodRemoveCallback, methodGetConfig, methodSynchronize,
                                     methodSaveConfig,     methodHealthCheck, methodWorkerData};
    if (!methods.contains(method))
        return false;
    // Every listed method, _removeCallback included, is accepted only as POST.
    return verb == QLatin1String("POST");
}

void SelvaranAPIServiceDispatcher::doDispatch(QString const& authToken, QString const& method, QString const& body,
                                              std::experimental::optional<QUuid> requestId,
                                              std::experimental::optional<int> companyId, Responder responder)
{
    // Only removeCallback bypasses dispatchOperation: it has no authorizator check and no task.
    if (method == methodRemoveCallback)
        removeCallback(authToken, body, responder);
    else if (method == methodGetConfig)
        dispatchGetConfig(authToken, method, body, requestId, companyId, responder);
    else if (method == methodSynchronize)
        dispatchSynchronizeDataWithHfes(authToken, method, body, requestId, companyId, responder);
    else if (method == methodSaveConfig)
        dispatchSaveConfig(authToken, method, body, requestId, companyId, responder);
    else if (method == methodHealthCheck)
        dispatchDoHfeHealthCheck(authToken, method, body, requestId, companyId, responder);
    else if (method == methodWorkerData)
        dispatchWorkerDataProxy(authToken, method, body, requestId, companyId, responder);
    else
        responder(HTTPStatusCode::NotFound, QStringLiteral("Method not found"));
}

void SelvaranAPIServiceDispatcher::dispatchOperation(
    QString const& authToken, QString const& method, std::experimental::optional<QUuid> requestId,
    std::experimental::optional<int> companyId, Responder const& responder, std::function<void()> const& prepare,
    std::function<bool(Authorizator&, common::CallerContext const&)> const& check,
    std::function<std::shared_ptr<vexo::common::AsyncTask>(Caller const&, std::shared_ptr<bool> const&)> const&
        obtain)
{
    // Lives until dispatchOperation returns, so it spans resolving, authorization and the run of
    // the task.
    backend::InvocationContext::Scope invocation;
    // Never the body: saveConfig's carries the certificate password.
    qDebug().noquote() << "SelvaranAPIServiceDispatcher:" << method << "request id"
                       << (requestId ? requestId->toString() : QStringLiteral("-")) << "token"
                       << tokenLogText(authToken);

    // The administrator and its groups are read once for the look-up below and the
    // authorizator's check; the scope ends before the task runs.
    common::AuthorizationHelper::CallScope lookups;
    // A company other than the session's only when the caller may act for it.
    const auto resolved = DispatchCaller::resolve(authToken, companyId, entityService_, authenticationService_.get(),
                                                  companyAccessService_.get());
    // resolved.context is both the context tested below and the one handed to the authorizator's
    // check.
    Caller caller{resolved.context, resolved.adminAndGroup};
    // Kept for later: a refused company is answered 403 only after the session and body checks, so
    // a caller without a session still gets 401.
    const bool companyRefused = resolved.companyRefused;
    // The session before the body: a caller without one costs no decoding.
    if (!caller.context.isValid()) {
        responder(HTTPStatusCode::Unauthorized, QStringLiteral("Authentication required"));
        return;
    }

    // prepare decodes the body into the operation's args, and any exception from it is answered
    // 400; operations without arguments pass null and skip decoding.
    if (prepare) {
        try {
            prepare();
        } catch (...) {
            responder(HTTPStatusCode::BadRequest, QStringLiteral("Failed to parse JSON body."));
            return;
        }
    }

    // Read once per request; a later setAuthorizator does not change the authorizator this request
    // uses.
    const auto authorizator = getAuthorizator();
    if (!authorizator) {
        responder(HTTPStatusCode::Forbidden, QStringLiteral("Unable to authorize"));
        return;
    }
    if (companyRefused) {
        responder(HTTPStatusCode::Forbidden, QStringLiteral("Access denied"));
        return;
    }
    // check reads the decoded args through its captures, which is why prepare has to run before
    // it.
    if (!check(*authorizator, caller.context)) {
        if (caller.context.isValid())
            responder(HTTPStatusCode::Forbidden, QStringLiteral("Access denied"));
        else
            responder(HTTPStatusCode::Unauthorized, QStringLiteral("Authentication required"));
        return;
    }
    // Closed after check, the last user of the cached look-ups.
    lookups.close();

    auto replied = std::make_shared<bool>(false);
    // obtain registers the result or finish handler on the task itself; a null task means neither
    // override nor service gave one, and is answered 500.
    auto task = obtain(caller, replied);
    if (!task) {
        responder(HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
        return;
    }
    // Only a request with an id can be cancelled, terminated or followed by progress, because the
    // pending table and the progress payload are keyed by that id.
    if (requestId) {
        addPendingTask(authToken, *requestId, task);
        // Starts at -1 so the first report, 0 included, is sent, while a repeated value is
        // dropped: reports 0, 0, 5, 5, 10 emit 0, 5 and 10.
        auto lastProgress = std::make_shared<int>(-1);
        // The QPointer turns null once meta_ is destroyed, so a late progress report emits
        // nothing.
        QPointer<details::IDispatcherMeta> meta(meta_);
        const QUuid id = *requestId;
        const QString token = authToken;
        task->onProgress(
            [lastProgress, meta, id, token](std::shared_ptr<vexo::common::AsyncTask>, int value) {
                if (value == *lastProgress)
                    return;
                *lastProgress = value;
                // The payload pairs the request id with the progress value under the root name
                // "data".
                const QString text = vexo::serialization::serialize(qMakePair(id, value), QStringLiteral("data"));
                if (meta)
                    emit meta->asyncTaskProgress(serviceName, token, text);
            },
            false, nullptr);
    }
    // Registered before runSync, like the result or finish handler that obtain added, so the run's
    // outcome reaches one of them.
    task->onFailed(failureHandler(method, replied, responder), false, nullptr);
    task->runSync(false);
    // Once the run has ended, the task leaves the pending table and cancel or terminate signals
    // for its id no longer find it.
    if (requestId)
        removePendingTask(authToken, *requestId, task);
    if (!*replied) {
        // A task that finished without giving its result is a fault of the server; any
        // other end (cancelled, terminated, timed out) is the client's or the host's.
        if (task->state() == vexo::common::AsyncTask::State::Finished)
            responder(HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
        else
            responder(HTTPStatusCode::NoContent, QStringLiteral("Request has been terminated."));
    }
}

void SelvaranAPIServiceDispatcher::dispatchGetConfig(QString const& authToken, QString const& method,
                                                     QString const&, std::experimental::optional<QUuid> requestId,
                                                     std::experimental::optional<int> companyId, Responder responder)
{
    dispatchOperation(
        authToken, method, requestId, companyId, responder, nullptr,
        [](Authorizator& authorizator, common::CallerContext const& context) {
            return authorizator.getConfig(context);
        },
        [this, responder](Caller const& caller, std::shared_ptr<bool> const& replied) {
            // An override, when set, replaces the service call; either one may give a null task.
            auto task = getConfigOverride_ ? getConfigOverride_() : service_->getConfig();
            if (!task)
                return std::shared_ptr<vexo::common::AsyncTask>();
            const auto adminAndGroup = caller.adminAndGroup;
            task->onResultAvailable(
                [replied, responder, adminAndGroup](common::UserDataResponse response) {
                    *replied = true;
                    // The response is filtered for the caller's administrator and group captured
                    // at obtain time; the last argument is passed empty.
                    response = backend::APIDataSanitizer::prepareForAPI(response, adminAndGroup.first,
                                                                        adminAndGroup.second,
                                                                        std::experimental::nullopt);
                    const QString text = vexo::serialization::serializeToEnvelope(response, 0, QString());
                    responder(HTTPStatusCode::OK, text);
                    qDebug().noquote() << "SelvaranAPIServiceDispatcher: reply" << text;
                },
                false);
            // Handed back as the base task type so that dispatchOperation can register the failure
            // handler and run it.
            return std::static_pointer_cast<vexo::common::AsyncTask>(task);
        });
}

void SelvaranAPIServiceDispatcher::dispatchSynchronizeDataWithHfes(QString const& authToken, QString const& method,
                                                                   QString const&,
                                                                   std::experimental::optional<QUuid> requestId,
                                                                   std::experimental::optional<int> companyId,
                                                                   Responder responder)
{
    dispatchOperation(
        authToken, method, requestId, companyId, responder, nullptr,
        [](Authorizator& authorizator, common::CallerContext const& context) {
            return authorizator.synchronizeDataWithHfes(context);
        },
        [this, responder](Caller const&, std::shared_ptr<bool> const& replied) {
            // synchronizeDataWithHfes has no result, so the finish handler answers with the code-0
            // envelope.
            auto task = synchronizeDataWithHfesOverride_ ? synchronizeDataWithHfesOverride_()
                                                         : service_->synchronizeDataWithHfes();
            if (task)
                task->onFinished(finishHandler(replied, responder), false, nullptr);
            return task;
        });
}

void SelvaranAPIServiceDispatcher::dispatchSaveConfig(QString const& authToken, QString const& method,
                                                      QString const& body,
                                                      std::experimental::optional<QUuid> requestId,
                                                      std::experimental::optional<int> companyId, Responder responder)
{
    // prepare, check and obtain all capture args by reference, and all three run inside
    // dispatchOperation before this function returns.
    common::SelvaranAPIService_SaveConfig::Args args;
    dispatchOperation(
        authToken, method, requestId, companyId, responder,
        [&args, &body] {
            args = vexo::serialization::deserializeDirectly<common::SelvaranAPIService_SaveConfig::Args>(body);
        },
        [&args](Authorizator& authorizator, common::CallerContext const& context) {
            // The authorizator is given the decoded dataSetAndIgnoreError, so it can judge the
            // request by its content.
            return authorizator.saveConfig(context, args.dataSetAndIgnoreError);
        },
        [this, responder, &args](Caller const&, std::shared_ptr<bool> const& replied) {
            auto task = saveConfigOverride_ ? saveConfigOverride_(args.dataSetAndIgnoreError)
                                            : service_->saveConfig(args.dataSetAndIgnoreError);
            if (task)
                task->onFinished(finishHandler(replied, responder), false, nullptr);
            return task;
        });
}

void SelvaranAPIServiceDispatcher::dispatchDoHfeHealthCheck(QString const& authToken, QString const& method,
                                                            QString const& body,
                                                            std::experimental::optional<QUuid> requestId,
                                                            std::experimental::optional<int> companyId,
                                                            Responder responder)
{
    common::SelvaranAPIService_DoHfeHealthCheck::Args args;
    dispatchOperation(
        authToken, method, requestId, companyId, responder,
        [&args, &body] {
            // The single argument hfeId is used both for the authorizator's check and for the
            // call.
            args = vexo::serialization::deserializeDirectly<common::SelvaranAPIService_DoHfeHealthCheck::Args>(body);
        },
        [&args](Authorizator& authorizator, common::CallerContext const& context) {
            return authorizator.doHfeHealthCheck(context, args.hfeId);
        },
        [this, responder, &args](Caller const&, std::shared_ptr<bool> const& replied) {
            auto task = doHfeHealthCheckOverride_ ? doHfeHealthCheckOverride_(args.hfeId)
                                                  : service_->doHfeHealthCheck(args.hfeId);
            if (!task)
                return std::shared_ptr<vexo::common::AsyncTask>();
            task->onResultAvailable(
                [replied, responder](bool healthy) {
                    *replied = true;
                    const QString text = vexo::serialization::serializeToEnvelope(healthy, 0, QString());
                    responder(HTTPStatusCode::OK, text);
                    qDebug().noquote() << "SelvaranAPIServiceDispatcher: reply" << text;
                },
                false);
            return std::static_pointer_cast<vexo::common::AsyncTask>(task);
        });
}

void SelvaranAPIServiceDispatcher::dispatchWorkerDataProxy(QString const& authToken, QString const& method,
                                                           QString const& body,
                                                           std::experimental::optional<QUuid> requestId,
                                                           std::experimental::optional<int> companyId,
                                                           Responder responder)
{
    common::SelvaranAPIService_WorkerDataProxy::Args args;
    dispatchOperation(
        authToken, method, requestId, companyId, responder,
        [&args, &body] {
            // A body that does not read as these Args is answered 400 by dispatchOperation, and
            // only after the session has been checked.
            args = vexo::serialization::deserializeDirectly<common::SelvaranAPIService_WorkerDataProxy::Args>(body);
        },
        [&args](Authorizator& authorizator, common::CallerContext const& context) {
            return authorizator.WorkerDataProxy(context, args.data);
        },
        [this, responder, &args](Caller const&, std::shared_ptr<bool> const& replied) {
            auto task = WorkerDataProxyOverride_ ? WorkerDataProxyOverride_(args.data)
                                                 : service_->WorkerDataProxy(args.data);
            if (task)
                task->onFinished(finishHandler(replied, responder), false, nullptr);
            return task;
        });
}

// Removes one callback registration by id, and only for the calling token: the session is checked
// first, then the body is read as a QUuid under the root name "callback".
void SelvaranAPIServiceDispatcher::removeCallback(QString const& authToken, QString const& body,
                                                  Responder const& responder)
{
    // The session before the body: a caller without one has no callbacks to remove.
    if (!authenticationService_ || !authenticationService_->getCallerContext(authToken).isValid()) {
        responder(HTTPStatusCode::Unauthorized, QStringLiteral("Authentication required"));
        return;
    }
    QUuid id;
    try {
        // Any exception while reading the id is answered 400, and no callback is touched.
        id = vexo::serialization::deserialize<QUuid>(body, QStringLiteral("callback"));
    } catch (...) {
        responder(HTTPStatusCode::BadRequest, QStringLiteral("Failed to parse JSON body."));
        return;
    }
    // Callbacks are collected under the lock and cleaned up after it is released, so doCleanup
    // runs without callbacksMutex_ held.
    std::vector<std::shared_ptr<common::ICallback>> removed;
    {
        std::lock_guard<std::recursive_mutex> lock(callbacksMutex_);
        const auto entry = callbacks_.find(id);
        // Only the caller's own callbacks: another token's id is as good as unknown.
        if (entry == callbacks_.end() || !callbackTokens_.contains(authToken, id)) {
            responder(HTTPStatusCode::NotFound, QStringLiteral("Callback not found"));
            return;
        }
        // An entry may hold several (callback, cleanup) pairs; each callback not yet removed drops
        // the cleanup of this pair before the entry is erased.
        for (auto const& pair : *entry) {
            removed.push_back(pair.first);
            if (pair.first && !pair.first->isRemoved())
                pair.first->removeCleanup(pair.second);
        }
        callbacks_.erase(entry);
        // Only this token's link to the id is dropped.
        callbackTokens_.remove(authToken, id);
    }
    // doCleanup runs once per collected pair, with null entries skipped, so a callback that
    // appears in two pairs is cleaned twice.
    for (auto const& callback : removed)
        if (callback)
            callback->doCleanup();
    responder(HTTPStatusCode::OK, okEnvelope());
}

// A cancel for an id that is not pending under this token does nothing.
void SelvaranAPIServiceDispatcher::onAsyncTaskCancelled(QUuid const& taskId, QString const& authToken)
{
    qInfo() << "SelvaranAPIServiceDispatcher: Task cancelled:" << taskId << "token:" << tokenLogText(authToken);
    if (auto task = getPendingTask(authToken, taskId))
        task->cancel();
}

void SelvaranAPIServiceDispatcher::onAsyncTaskTerminated(QUuid const& taskId, QString const& authToken)
{
    qInfo() << "SelvaranAPIServiceDispatcher: Task terminated:" << taskId << "token:" << tokenLogText(authToken);
    // If the run then ends without a reply and not in the Finished state, dispatchOperation
    // answers 204.
    if (auto task = getPendingTask(authToken, taskId))
        task->terminate();
}

void SelvaranAPIServiceDispatcher::onClientDisconnected(QString const& authToken)
{
    // The token's tasks are copied out under the lock and terminated only after it is released.
    QMap<QUuid, std::shared_ptr<vexo::common::AsyncTask>> tasks;
    {
        std::lock_guard<std::recursive_mutex> lock(pendingTasksMutex_);
        tasks = pendingTasks_.value(authToken);
    }
    const QList<std::shared_ptr<vexo::common::AsyncTask>> toTerminate = tasks.values();
    {
        std::lock_guard<std::recursive_mutex> lock(pendingTasksMutex_);
        // Removed before termination, so cancel or terminate signals for these ids no longer find
        // the tasks.
        pendingTasks_.remove(authToken);
    }
    for (auto const& task : toTerminate)
        if (task)
            task->terminate();

    std::vector<std::shared_ptr<common::ICallback>> removed;
    {
        std::lock_guard<std::recursive_mutex> lock(callbacksMutex_);
        // Every callback id registered under this token is dropped, in the same collect-then-clean
        // order as removeCallback.
        for (auto const& id : callbackTokens_.values(authToken)) {
            const auto entry = callbacks_.find(id);
            if (entry == callbacks_.end())
                continue;
            for (auto const& pair : *entry) {
                removed.push_back(pair.first);
                if (pair.first)
                    pair.first->removeCleanup(pair.second);
            }
            callbacks_.erase(entry);
        }
        // All of the token's id links are dropped at once, after the loop.
        callbackTokens_.remove(authToken);
    }
    for (auto const& callback : removed)
        if (callback)
            callback->doCleanup();
}

} // namespace server
} // namespace vantor
