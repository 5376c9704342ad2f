#pragma once

#include "host/core/tasks/AsyncTask.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

namespace vexo {
namespace common {

// The host's task service: makes tasks and runs them on its own thread pool.
// Must be owned by a shared pointer (create()).
class AsyncTaskService : public std::enable_shared_from_this<AsyncTaskService>
{
public:
    // maxThreads 0: a pool sized for blocking network work (at least 8 threads).
    static std::shared_ptr<AsyncTaskService> create(int maxThreads = 0);
    explicit AsyncTaskService(int maxThreads = 0);
    virtual ~AsyncTaskService();

    AsyncTaskService(AsyncTaskService const&) = delete;
    AsyncTaskService& operator=(AsyncTaskService const&) = delete;

    // Registers a task made for this service (counted in createdTaskCount()).
    void addTask(std::shared_ptr<AsyncTask> task);

    // A plain task that runs body and reports success when body returns.
    std::shared_ptr<AsyncTask> createTask(std::function<void(std::shared_ptr<AsyncTask>)> body);

    // A function task whose body reports its own success.
    template <typename T, bool ReturnsSuccess>
    std::shared_ptr<AsyncFunction<T>> createFunction(std::function<bool(std::shared_ptr<AsyncFunction<T>>)> body);

    // A function task whose body returns nothing: it reports success when it returns.
    template <typename T>
    std::shared_ptr<AsyncFunction<T>> createFunction(std::function<void(std::shared_ptr<AsyncFunction<T>>)> body);

    // Blocks until no started task is queued, running or waiting for its handlers.
    // On the main thread events are processed meanwhile. timeoutMs < 0: no limit.
    // Returns false on time-out.
    bool waitForIdle(int timeoutMs = -1);
    int activeTaskCount() const;
    quint64 createdTaskCount() const;

    QThreadPool* threadPool() const { return pool_; }

    // The runtime's bookkeeping (used by AsyncTask): a started task counts as active
    // until it ended and its function returned; the task holds itself meanwhile.
    void taskActivated();
    void taskReleased();
    bool isPoolThread() const;
    void schedule(std::function<void()> work, int priority);

private:
    // A function task running wrapper, registered (shared_from_this: std::bad_weak_ptr
    // when the service is not owned by a shared pointer).
    template <typename T>
    std::shared_ptr<AsyncFunction<T>> makeFunction(AsyncTask::TaskFunction wrapper);

    // What pool work still touches when it ends, possibly after the service: the count
    // of scheduled work not yet done (counted until its references to tasks are
    // dropped) and the wake-up of waitForIdle.
    struct IdleSignal {
        std::atomic<int> inFlight{0};
        std::atomic<int> mainThreadWaiters{0}; // waitForIdle calls on the main thread
        std::mutex mutex;
        std::condition_variable idle;
        // Wakes every waitForIdle to look again.
        void notify();
    };

    QThreadPool* pool_;
    mutable std::mutex mutex_;
    int active_ = 0;
    std::atomic<quint64> created_{0};
    std::shared_ptr<IdleSignal> idleSignal_ = std::make_shared<IdleSignal>();
    friend class PoolRunnable;
};

template <typename T>
std::shared_ptr<AsyncFunction<T>> AsyncTaskService::makeFunction(AsyncTask::TaskFunction wrapper)
{
    auto function = std::make_shared<AsyncFunction<T>>(shared_from_this(), std::move(wrapper));
    addTask(function);
    return function;
}

template <typename T, bool ReturnsSuccess>
std::shared_ptr<AsyncFunction<T>> AsyncTaskService::createFunction(
    std::function<bool(std::shared_ptr<AsyncFunction<T>>)> body)
{
    static_assert(ReturnsSuccess, "use createFunction<T>() for a body without a success value");
    return makeFunction<T>([body = std::move(body)](std::shared_ptr<AsyncTask> task) -> bool {
        return body(task->asFunction<T>());
    });
}

template <typename T>
std::shared_ptr<AsyncFunction<T>> AsyncTaskService::createFunction(
    std::function<void(std::shared_ptr<AsyncFunction<T>>)> body)
{
    // The same as the form above with a body that returns true, in one wrapper.
    return makeFunction<T>([body = std::move(body)](std::shared_ptr<AsyncTask> task) -> bool {
        body(task->asFunction<T>());
        return true;
    });
}

} // namespace common
} // namespace vexo
