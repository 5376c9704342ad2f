/*
 * Client-side proxy that turns each service operation into a task which, when run, makes one
 * remote envelope call to the server's "SelvaranAPIService" and hands the decoded reply to the
 * caller. Each operation creates a RequestIdCell that is shared by two parts: the task body, which
 * runs runCall and writes the pending-call id into the cell, and the cancellation, time-out and
 * termination relays that addRelays attaches. The relays read that id to tell the base which
 * request ended. Tasks and relays hold only weak pointers to the service. Incoming signal JSON
 * re-emits configUpdated on the meta object, callback JSON is only logged, and removeCallback
 * drops a registered callback and runs its cleanup.
 */
#include "remote/RemoteSelvaranAPIService.h"

#include "common/EmptyArgs.h"
#include "common/SelvaranAPIService_DoHfeHealthCheck.h"
#include "common/SelvaranAPIService_SaveConfig.h"
#include "common/SelvaranAPIService_WorkerDataProxy.h"
#include "common/SignalWrapper.h"
#include "host/core/api/RequestCanceledException.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "remote/RemoteEnvelopeCall.h"

#include <QDebug>

namespace vantor {
namespace remote {

using vexo::common::AsyncFunction;
using vexo::common::AsyncTask;

namespace {

// Builds a log prefix from the prefix, the method name as UTF-8 and the suffix. For example,
// ("Starting remote call: SelvaranAPIService::", "getConfig") gives "Starting remote call:
// SelvaranAPIService::getConfig - Request ID:".
QByteArray line(char const* prefix, QString const& method, char const* suffix = " - Request ID:")
{
    return QByteArray(prefix) + method.toUtf8() + suffix;
}

// True only for the three end states that the relays react to; a running, finished or failed task
// gives false.
bool endedOtherwise(AsyncTask::State state)
{
    return state == AsyncTask::State::Canceled || state == AsyncTask::State::Terminated ||
           state == AsyncTask::State::TimedOut;
}

} // namespace

// Guarded by the cell's mutex because the task body writes the id while a relay may read it on
// another thread.
void RemoteSelvaranAPIService::RequestIdCell::set(QUuid const& id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    id_ = id;
}

// Returns a null QUuid until set has been called, which is what a relay sees if it fires before
// the call body has run.
QUuid RemoteSelvaranAPIService::RequestIdCell::get() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return id_;
}

RemoteSelvaranAPIService::RemoteSelvaranAPIService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                                   std::shared_ptr<common::ServerControlService> serverControlService,
                                                   std::shared_ptr<SignalClient> signalClient)
    : RemoteServiceBase(std::move(taskService), std::move(serverControlService), std::move(signalClient),
                        QStringLiteral("SelvaranAPIService"))
{
    // The service base owns the meta object from here on and deletes it.
    setMeta(new common::details::ISelvaranAPIServiceMeta());
}

RemoteSelvaranAPIService::~RemoteSelvaranAPIService()
{
    detachFromSignalClient();
}

// Every relay captures a weak owner and the shared cell, so one that fires after the service is
// gone only logs. A time-out is reported to the base as a cancellation; only termination goes to
// handleAsyncTaskTermination.
std::shared_ptr<AsyncTask> RemoteSelvaranAPIService::addRelays(std::shared_ptr<AsyncTask> task,
                                                               std::shared_ptr<RequestIdCell> cell,
                                                               QString const& method)
{
    // weak_from_this is empty unless a std::shared_ptr owns the service, in which case every relay
    // stops after logging.
    std::weak_ptr<RemoteServiceBase> weak = weak_from_this();
    const QByteArray cancelLine = line("Dispatching cancellation of SelvaranAPIService::", method);
    const QByteArray timeoutLine = line("Dispatching timeout of SelvaranAPIService::", method);
    const QByteArray terminateLine = line("Dispatching termination of SelvaranAPIService::", method);
    // Factory: given the log text and whether the end is a termination, it returns the callback to
    // register.
    auto relay = [weak, cell](QByteArray const& text, bool terminate) {
        return [weak, cell, text, terminate](std::shared_ptr<AsyncTask> ended) {
            // Read when the relay fires, not when it is registered, so it picks up the id that
            // runCall stores later.
            const QUuid id = cell->get();
            qInfo() << text.constData() << id;
            auto owner = std::static_pointer_cast<RemoteSelvaranAPIService>(weak.lock());
            if (!owner)
                return;
            if (terminate)
                owner->handleAsyncTaskTermination(ended, id);
            else
                owner->handleAsyncTaskCancellation(ended, id);
        };
    };
    // Chained so that all three callbacks attach to the same task, which is then returned to the
    // operation.
    return task->onCanceled(relay(cancelLine, false), false, nullptr)
        ->onTimeout(relay(timeoutLine, false), false, nullptr)
        ->onTerminated(relay(terminateLine, true), false, nullptr);
}

template <typename T, typename Deliver>
void RemoteSelvaranAPIService::runCall(std::weak_ptr<RemoteServiceBase> weak, std::shared_ptr<RequestIdCell> cell,
                                       std::shared_ptr<AsyncTask> task, QString const& method, QString const& body,
                                       bool hideRequestBody, Deliver deliver)
{
    // The pending-call registration comes first because its id is what the cell, the log and the
    // remote call all use.
    PendingTaskLock lock(weak, task);
    auto owner = weak.lock();
    // Thrown out of the task body, so no request is sent once the service has been destroyed.
    if (!owner)
        throw std::runtime_error("The remote service is gone.");
    // Published before the state check. A relay that fires after this line logs the real id; one
    // that fired earlier used the null id, and the check below stops that call.
    cell->set(lock.getId());
    // Ended (cancelled, timed out, terminated) before the id was in the cell: its relay
    // carried the null id, so the call must not go out at all.
    if (endedOtherwise(task->state())) {
        lock.setFinished();
        return;
    }
    qInfo() << line("Starting remote call: SelvaranAPIService::", method).constData() << lock.getId();
    try {
        // T selects the reply envelope type. deliver receives the envelope only when the call
        // returns normally.
        deliver(owner->remoteEnvelopeCall<T>(owner->getServiceName(), method, body, hideRequestBody, false,
                                             lock.getId()));
    } catch (common::RequestCanceledException const&) {
        qInfo() << "Request has been canceled. Request ID:" << lock.getId();
        lock.setFinished();
        // A call this client cancelled (or that timed out, or was terminated) has ended
        // that way already; one the server ended on its own must not pass for success.
        if (endedOtherwise(task->state()))
            return;
        // The task is in none of the three end states, so the server ended the call on its own and
        // the cancellation is passed on as an error.
        throw;
    }
    // Reached only after deliver has returned, so a result is set before the registration is
    // marked finished.
    lock.setFinished();
}

// The body runs only when the task service runs the function. It sets the function's result from
// the envelope's data, and asFunction turns the task returned by addRelays back into the typed
// function.
std::shared_ptr<AsyncFunction<common::UserDataResponse>> RemoteSelvaranAPIService::getConfig()
{
    // Weak, so that a task that is queued or running does not keep the service alive.
    std::weak_ptr<RemoteServiceBase> weak = shared_from_this();
    // One cell per call, shared by this call's body and its three relays.
    auto cell = std::make_shared<RequestIdCell>();
    auto task = taskService_->createFunction<common::UserDataResponse>(
        [weak, cell](std::shared_ptr<AsyncFunction<common::UserDataResponse>> function) {
            runCall<common::UserDataResponse>(
                weak, cell, function, QStringLiteral("getConfig"),
                vexo::serialization::serializeDirectly(common::EmptyArgs()), false,
                [function](common::MessageEnvelope<common::UserDataResponse> const& envelope) {
                    function->setResult(envelope.data);
                });
        });
    return addRelays(task, cell, QStringLiteral("getConfig"))->asFunction<common::UserDataResponse>();
}

std::shared_ptr<AsyncTask> RemoteSelvaranAPIService::synchronizeDataWithHfes()
{
    std::weak_ptr<RemoteServiceBase> weak = shared_from_this();
    auto cell = std::make_shared<RequestIdCell>();
    // The reply envelope is void and deliver ignores it: the task succeeds when the call returns
    // without throwing.
    auto task = taskService_->createTask([weak, cell](std::shared_ptr<AsyncTask> self) {
        runCall<void>(weak, cell, self, QStringLiteral("synchronizeDataWithHfes"),
                      vexo::serialization::serializeDirectly(common::EmptyArgs()), false,
                      [](common::MessageEnvelope<void> const&) {});
    });
    return addRelays(task, cell, QStringLiteral("synchronizeDataWithHfes"));
}

std::shared_ptr<AsyncTask> RemoteSelvaranAPIService::saveConfig(common::UserDataResponse dataSetAndIgnoreError)
{
    std::weak_ptr<RemoteServiceBase> weak = shared_from_this();
    auto cell = std::make_shared<RequestIdCell>();
    // The record is captured by value, so the body still has it when the task runs after this
    // method has returned.
    auto task = taskService_->createTask([weak, cell, dataSetAndIgnoreError](std::shared_ptr<AsyncTask> self) {
        common::SelvaranAPIService_SaveConfig::Args args;
        args.dataSetAndIgnoreError = dataSetAndIgnoreError;
        // The body carries the certificate password: it stays out of the log.
        runCall<void>(weak, cell, self, QStringLiteral("saveConfig"), vexo::serialization::serializeDirectly(args),
                      true, [](common::MessageEnvelope<void> const&) {});
    });
    return addRelays(task, cell, QStringLiteral("saveConfig"));
}

std::shared_ptr<AsyncFunction<bool>> RemoteSelvaranAPIService::doHfeHealthCheck(int hfeId)
{
    std::weak_ptr<RemoteServiceBase> weak = shared_from_this();
    auto cell = std::make_shared<RequestIdCell>();
    // hfeId is captured by value and sent as the single member of the argument record.
    auto task = taskService_->createFunction<bool>([weak, cell, hfeId](std::shared_ptr<AsyncFunction<bool>> function) {
        common::SelvaranAPIService_DoHfeHealthCheck::Args args;
        args.hfeId = hfeId;
        runCall<bool>(weak, cell, function, QStringLiteral("doHfeHealthCheck"),
                      vexo::serialization::serializeDirectly(args), false,
                      [function](common::MessageEnvelope<bool> const& envelope) { function->setResult(envelope.data); });
    });
    return addRelays(task, cell, QStringLiteral("doHfeHealthCheck"))->asFunction<bool>();
}

std::shared_ptr<AsyncTask> RemoteSelvaranAPIService::WorkerDataProxy(QList<backend::SelvaranWorkerData> data)
{
    std::weak_ptr<RemoteServiceBase> weak = shared_from_this();
    auto cell = std::make_shared<RequestIdCell>();
    // The list is copied into the closure and copied again into the argument record when the body
    // runs.
    auto task = taskService_->createTask([weak, cell, data](std::shared_ptr<AsyncTask> self) {
        common::SelvaranAPIService_WorkerDataProxy::Args args;
        args.data = data;
        runCall<void>(weak, cell, self, QStringLiteral("WorkerDataProxy"), vexo::serialization::serializeDirectly(args),
                      false, [](common::MessageEnvelope<void> const&) {});
    });
    return addRelays(task, cell, QStringLiteral("WorkerDataProxy"));
}

// getSignalName gives the signal name plus an optional second text that is logged. A null name is
// reported as a data error, and any exception is caught below, so no exception leaves this method.
void RemoteSelvaranAPIService::handleSignalJson(QString const& json)
{
    const auto signal = getSignalName(json, QStringLiteral("signal"));
    qDebug() << "Signal received in SelvaranAPIService" << signal.first
             << (signal.second ? *signal.second : QStringLiteral("nullopt"));
    qDebug() << json;
    try {
        if (signal.first.isNull()) {
            qWarning() << "Signal data error in" << serviceName_;
        } else if (signal.first == QLatin1String("configUpdated")) {
            // The whole message is parsed against the expected shape first; if that throws,
            // configUpdated is not emitted and the catch logs it.
            vexo::serialization::deserialize<common::SignalWrapper<common::EmptyArgs>>(json, QStringLiteral("signal"));
            emit meta()->configUpdated();
        } else {
            qWarning() << "No signal with name" << signal.first << "is present in" << serviceName_;
        }
    } catch (...) {
        qCritical() << "Deserialization error in" << serviceName_ << "while handling signals.";
    }
}

// No callback types are handled, so every well-formed callback ends in the "No callback" warning.
void RemoteSelvaranAPIService::handleCallbackJson(QString const& json)
{
    try {
        const auto callback = getSignalName(json, QStringLiteral("callback"));
        const QString type = callback.second ? *callback.second : QStringLiteral("nullopt");
        qDebug() << "Callback invoked in SelvaranAPIService" << callback.first << type;
        qDebug() << json;
        if (callback.first.isNull())
            qWarning() << "Callback data error in" << serviceName_;
        else
            qWarning() << "No callback with type" << type << "is defined in" << serviceName_;
    } catch (...) {
        qCritical() << "Deserialization error in" << serviceName_ << "while handling callbacks.";
    }
}

// The wrapper's signalName field is read as the callback's id. If that text gives an id not in
// callbacks_, the method returns without changing anything.
void RemoteSelvaranAPIService::removeCallback(QString const& json)
{
    qDebug() << "Callback removed in SelvaranAPIService";
    qDebug() << json;
    std::unique_lock<std::recursive_mutex> lock(callbacksMutex_, std::defer_lock);
    try {
        const auto wrapper =
            vexo::serialization::deserialize<common::SignalWrapper<common::EmptyArgs>>(json, QStringLiteral("callback"));
        const QUuid id(wrapper.signalName);
        // The lock is taken only after parsing, so the JSON work runs without holding
        // callbacksMutex_.
        lock.lock();
        auto found = callbacks_.find(id);
        if (found == callbacks_.end())
            return;
        std::shared_ptr<common::ICallback> callback = found.value();
        const vexo::common::DelegateConnection connection = callbackConnections_.value(id);
        // removeCleanup is skipped for a callback that already reports itself as removed.
        if (!callback->isRemoved())
            callback->removeCleanup(connection);
        callbacks_.erase(found);
        callbackConnections_.remove(id);
        // Both maps are updated under the lock, and doCleanup then runs after the lock has been
        // released.
        lock.unlock();
        callback->doCleanup();
    } catch (...) {
        // The catch may run before or after the lock was taken, so it unlocks only if the lock is
        // currently held.
        if (lock.owns_lock())
            lock.unlock();
        qCritical() << "Error while removing a callback in" << serviceName_;
    }
}

} // namespace remote
} // namespace vantor
