/*
 * Carries the per-call plumbing of the remote client service base. A mutex-guarded cell holds each
 * call's request id, and relays attached to a call's task forward its cancellation, time-out or
 * termination to the base's handlers together with that id. The signal and callback handlers only
 * log, since these services define none.
 */
#include "host/client/remote/RemoteClientServiceBase.h"

namespace vantor {
namespace remote {

using vexo::common::AsyncTask;

void RemoteClientServiceBase::RequestIdCell::set(QUuid const& id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    id_ = id;
}

QUuid RemoteClientServiceBase::RequestIdCell::get() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return id_;
}

RemoteClientServiceBase::RemoteClientServiceBase(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                                 std::shared_ptr<common::ServerControlService> serverControlService,
                                                 std::shared_ptr<SignalClient> signalClient, QString serviceName)
    : RemoteServiceBase(std::move(taskService), std::move(serverControlService), std::move(signalClient),
                        std::move(serviceName))
{
}

RemoteClientServiceBase::~RemoteClientServiceBase()
{
    detachFromSignalClient();
}

void RemoteClientServiceBase::handleSignalJson(QString const&)
{
    qWarning() << "No signal is defined in" << serviceName_;
}

void RemoteClientServiceBase::handleCallbackJson(QString const&)
{
    qWarning() << "No callback is defined in" << serviceName_;
}

void RemoteClientServiceBase::removeCallback(QString const&)
{
    qDebug() << "Callback removed in" << serviceName_;
}

bool RemoteClientServiceBase::endedOtherwise(AsyncTask const& task)
{
    // Canceled, Terminated and TimedOut count as ended otherwise. call uses this to skip sending a
    // call whose task already ended, and to swallow a RequestCanceledException that the task's own
    // ending caused.
    const auto state = task.state();
    return state == AsyncTask::State::Canceled || state == AsyncTask::State::Terminated ||
           state == AsyncTask::State::TimedOut;
}

void RemoteClientServiceBase::addRelays(std::shared_ptr<AsyncTask> const& task, std::shared_ptr<RequestIdCell> cell,
                                        QString const& method)
{
    // The relays hold only a weak pointer, so a pending task does not keep the service alive. A
    // relay that fires after the service is gone logs and does nothing more.
    std::weak_ptr<RemoteServiceBase> weak = weak_from_this();
    const QString name = serviceName_ + QStringLiteral("::") + method;
    auto relay = [weak, cell, name](char const* what, bool terminate) {
        return [weak, cell, name, what, terminate](std::shared_ptr<AsyncTask> ended) {
            // The id is read when the relay fires, not when it is attached. A task that ends
            // before its body stored the id reports a null QUuid.
            const QUuid id = cell->get();
            qInfo().noquote() << "Dispatching" << what << "of" << name << "- Request ID:" << id.toString();
            auto owner = std::static_pointer_cast<RemoteClientServiceBase>(weak.lock());
            if (!owner)
                return;
            if (terminate)
                owner->handleAsyncTaskTermination(ended, id);
            else
                owner->handleAsyncTaskCancellation(ended, id);
        };
    };
    task->onCanceled(relay("cancellation", false), false, nullptr)
        ->onTimeout(relay("timeout", false), false, nullptr)
        ->onTerminated(relay("termination", true), false, nullptr);
}

} // namespace remote
} // namespace vantor
