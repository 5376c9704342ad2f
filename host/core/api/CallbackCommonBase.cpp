/*
 * Implements the shared machinery of typed callbacks: a token, a watched QObject context, a map of
 * clean-up steps, and the handshake between invocations and clean-up. runGuarded records the
 * calling thread while a call runs. clean marks the callback removed and waits on the condition
 * variable until only calls of its own thread remain. It then runs the steps outside the lock. The
 * final step is deferred to the last running call when one is still on the stack.
 */
#include "host/core/api/CallbackCommonBase.h"

#include <QThread>

namespace vantor {
namespace common {

CallbackCommonBase::CallbackCommonBase(QUuid token, QObject* context)
    : token_(token), contextState_(std::make_shared<ContextState>())
{
    Q_UNUSED(context);
}

CallbackCommonBase::~CallbackCommonBase()
{
    QObject::disconnect(contextConnection_);
}

QUuid CallbackCommonBase::getToken() const
{
    return token_;
}

bool CallbackCommonBase::isRemoved() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return removed_ || contextState_->destroyed;
}

vexo::common::DelegateConnection CallbackCommonBase::addCleanup(std::function<void()> cleanup)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (cleaned_) {
        // Already cleaned up: the step runs at once.
        lock.unlock();
        if (cleanup)
            cleanup();
        // Returns an empty connection, since there is no stored step left to remove.
        return vexo::common::DelegateConnection();
    }
    // Ids start at 1 and only grow, so each step gets its own key in the ordered map.
    const vexo::common::DelegateConnection connection(nextCleanupId_++);
    cleanups_.insert(connection, std::move(cleanup));
    return connection;
}

void CallbackCommonBase::removeCleanup(vexo::common::DelegateConnection const& connection)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cleanups_.remove(connection);
}

void CallbackCommonBase::doCleanup()
{
    clean([this] { clearFunction(); });
}

QObject* CallbackCommonBase::getContext() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return contextState_->destroyed ? nullptr : context_;
}

bool CallbackCommonBase::isContextDestroyed() const
{
    return contextState_->destroyed;
}

void CallbackCommonBase::setContext(QObject* context)
{
    std::lock_guard<std::mutex> lock(mutex_);
    QObject::disconnect(contextConnection_);
    objects_.clear();
    context_ = context;
    // A fresh state per context keeps a late destroyed signal of the old context from marking the
    // new one.
    contextState_ = std::make_shared<ContextState>();
    if (!context)
        return;
    objects_.insert(context);
    // The handler touches only the shared state, never the callback: it may run on
    // the context's thread while the callback is being destroyed elsewhere.
    std::shared_ptr<ContextState> state = contextState_;
    contextConnection_ = QObject::connect(context, &QObject::destroyed, [state]() { state->destroyed = true; });
}

void CallbackCommonBase::cleanupWithOther(std::weak_ptr<ICallback> other)
{
    // Holds the other callback weakly, so this callback never keeps it alive. If it is gone by
    // then, nothing runs.
    addCleanup([other]() {
        if (auto callback = other.lock())
            callback->doCleanup();
    });
}

int CallbackCommonBase::runningOnThisThread() const
{
    return runningThreads_.count(QThread::currentThreadId());
}

bool CallbackCommonBase::runGuarded(std::function<void()> const& call)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (removed_ || contextState_->destroyed)
            return false;
        // A list rather than a set: a callback re-entered on one thread appears once per running
        // call.
        runningThreads_ << QThread::currentThreadId();
    }
    struct Leave {
        CallbackCommonBase* self;
        ~Leave()
        {
            std::function<void()> step;
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                self->runningThreads_.removeOne(QThread::currentThreadId());
                // Only the last call to leave takes the deferred step. It runs after the lock is
                // released, so the step may call back in.
                if (self->runningThreads_.isEmpty() && self->deferredStep_)
                    std::swap(step, self->deferredStep_);
            }
            self->condition_.notify_all();
            if (step)
                step();
        }
    } leave{this};
    call();
    return true;
}

void CallbackCommonBase::clean(std::function<void()> step)
{
    QMap<vexo::common::DelegateConnection, std::function<void()>> cleanups;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Set even on a repeated clean, so isRemoved answers true at once.
        removed_ = true;
        if (cleaned_)
            return;
        cleaned_ = true;
        // Calls running on other threads finish first; a call of this thread is the
        // one that asked for the clean-up and cannot be waited for.
        condition_.wait(lock, [this] { return runningThreads_.size() == runningOnThisThread(); });
        cleanups.swap(cleanups_);
        QObject::disconnect(contextConnection_);
        objects_.clear();
        // Only calls of this thread can remain at this point. Dropping the function now would pull
        // it from under them, so Leave runs the step instead.
        if (!runningThreads_.isEmpty()) {
            deferredStep_ = std::move(step);
            step = nullptr;
        }
    }
    // Steps run outside the lock so they may touch this callback again.
    for (auto const& cleanup : cleanups)
        if (cleanup)
            cleanup();
    if (step)
        step();
}

} // namespace common
} // namespace vantor
