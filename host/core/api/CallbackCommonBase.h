#pragma once

#include "host/core/api/ICallback.h"

#include <QMap>
#include <QMetaObject>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vantor {
namespace common {

// The untyped part of every callback: token, context, clean-up steps, and the
// coordination between calls (runGuarded) and clean-up (clean): a clean-up waits
// for the calls running on other threads; a clean-up asked for from inside the
// callback's own call drops the function only once that call has returned.
class CallbackCommonBase : public ICallback
{
public:
    CallbackCommonBase(QUuid token, QObject* context);
    ~CallbackCommonBase() override;

    QUuid getToken() const override;
    bool isRemoved() const override;
    vexo::common::DelegateConnection addCleanup(std::function<void()> cleanup) override;
    void removeCleanup(vexo::common::DelegateConnection const& connection) override;
    void doCleanup() override;
    QObject* getContext() const override;
    bool isContextDestroyed() const override;
    void setContext(QObject* context) override;
    void cleanupWithOther(std::weak_ptr<ICallback> other) override;

protected:
    // Runs `call` unless the callback is removed; answers whether it ran.
    bool runGuarded(std::function<void()> const& call);
    // Removes the callback (once): waits for running calls of other threads, runs the
    // clean-up steps, then `step` (which drops the subscriber's function).
    void clean(std::function<void()> step);
    // Drops the subscriber's function.
    virtual void clearFunction() = 0;

private:
    struct ContextState {
        std::atomic<bool> destroyed{false};
    };

    int runningOnThisThread() const;

    QUuid token_;
    QObject* context_ = nullptr;
    QMap<vexo::common::DelegateConnection, std::function<void()>> cleanups_;
    QSet<QObject*> objects_;
    std::condition_variable condition_;
    mutable std::mutex mutex_;
    std::shared_ptr<ContextState> contextState_;
    QMetaObject::Connection contextConnection_;
    quint64 nextCleanupId_ = 1;
    bool removed_ = false;
    bool cleaned_ = false;
    QList<Qt::HANDLE> runningThreads_;
    std::function<void()> deferredStep_;
};

} // namespace common
} // namespace vantor
