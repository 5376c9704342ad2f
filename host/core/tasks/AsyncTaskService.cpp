#include "host/core/tasks/AsyncTaskService.h"

#include "host/core/tasks/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <limits>

namespace vexo {
namespace common {

namespace {

thread_local QThreadPool const* currentPool = nullptr;

} // namespace

// Pool work: runs once, then tells the idle waiters when it was the last.
class PoolRunnable : public QRunnable
{
public:
    PoolRunnable(QThreadPool const* pool, std::function<void()> work,
                 std::shared_ptr<AsyncTaskService::IdleSignal> signal)
        : pool_(pool), work_(std::move(work)), signal_(std::move(signal))
    {
        setAutoDelete(true);
        ++signal_->inFlight;
    }
    void run() override
    {
        currentPool = pool_;
        work_();
        work_ = nullptr; // drop the task's references while still marked as a pool thread
        // Only now is the task no longer held by the pool.
        if (--signal_->inFlight == 0)
            signal_->notify();
        currentPool = nullptr;
    }

private:
    QThreadPool const* pool_;
    std::function<void()> work_;
    std::shared_ptr<AsyncTaskService::IdleSignal> signal_;
};

std::shared_ptr<AsyncTaskService> AsyncTaskService::create(int maxThreads)
{
    return std::make_shared<AsyncTaskService>(maxThreads);
}

AsyncTaskService::AsyncTaskService(int maxThreads) : pool_(new QThreadPool())
{
    if (maxThreads <= 0)
        maxThreads = std::max(8, QThread::idealThreadCount() * 2);
    pool_->setMaxThreadCount(maxThreads);
}

AsyncTaskService::~AsyncTaskService()
{
    // Running tasks hold the service, so by now no task body runs on the pool. The
    // last reference may still be dropped on a pool thread, which must not wait for
    // itself: the pool is then deleted later on the main thread.
    if (isPoolThread()) {
        QThreadPool* pool = pool_;
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [pool] { delete pool; }, Qt::QueuedConnection);
        return;
    }
    delete pool_;
}

bool AsyncTaskService::isPoolThread() const
{
    return currentPool == pool_;
}

void AsyncTaskService::schedule(std::function<void()> work, int priority)
{
    pool_->start(new PoolRunnable(pool_, std::move(work), idleSignal_), priority);
}

void AsyncTaskService::addTask(std::shared_ptr<AsyncTask> task)
{
    if (task)
        created_.fetch_add(1, std::memory_order_relaxed);
}

std::shared_ptr<AsyncTask> AsyncTaskService::createTask(std::function<void(std::shared_ptr<AsyncTask>)> body)
{
    std::shared_ptr<AsyncTaskService> service = shared_from_this();
    AsyncTask::TaskFunction wrapper = [body = std::move(body)](std::shared_ptr<AsyncTask> task) -> bool {
        body(std::move(task));
        return true;
    };
    auto task = std::make_shared<AsyncTask>(std::move(service), std::move(wrapper));
    addTask(task);
    return task;
}

void AsyncTaskService::taskActivated()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++active_;
}

void AsyncTaskService::taskReleased()
{
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        idle = --active_ == 0;
    }
    if (idle)
        idleSignal_->notify();
}

void AsyncTaskService::IdleSignal::notify()
{
    {
        // A waiter between its look and its wait is either before the look (and sees the
        // change) or already waiting (and is woken).
        std::lock_guard<std::mutex> lock(mutex);
    }
    idle.notify_all();
    if (mainThreadWaiters.load() > 0) {
        // A main thread blocked in waitForIdle sleeps in its event dispatcher.
        QCoreApplication* app = QCoreApplication::instance();
        if (QAbstractEventDispatcher* dispatcher = app ? app->thread()->eventDispatcher() : nullptr)
            dispatcher->wakeUp();
    }
}

int AsyncTaskService::activeTaskCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

quint64 AsyncTaskService::createdTaskCount() const
{
    return created_.load(std::memory_order_relaxed);
}

bool AsyncTaskService::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    IdleSignal& signal = *idleSignal_;
    if (isMainThread()) {
        // End handlers of tasks started here run on this thread: keep serving them, and
        // sleep in the event dispatcher until an event comes, the last task or pool work
        // ends (IdleSignal::notify wakes it) or the time is up.
        ++signal.mainThreadWaiters;
        struct Leave {
            IdleSignal& signal;
            ~Leave() { --signal.mainThreadWaiters; }
        } leave{signal};
        QTimer timeUp;
        timeUp.setSingleShot(true);
        timeUp.setTimerType(Qt::PreciseTimer);
        if (!deadline.isForever())
            timeUp.start(int(std::min<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max())));
        for (;;) {
            // The posted events first, by name: a wait that runs within the delivery of
            // a posted event (a command line) is not handed the events that were posted
            // before that delivery began, the end of the last task among them, by
            // processEvents() until something new is posted (the dispatcher holds them
            // as seen); it would sleep with them queued.
            QCoreApplication::sendPostedEvents();
            if (activeTaskCount() == 0 && signal.inFlight.load() == 0)
                return true;
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }
    std::unique_lock<std::mutex> lock(signal.mutex);
    for (;;) {
        // IdleSignal::notify takes the mutex before it wakes: a change comes either
        // before this look or while this thread waits.
        if (activeTaskCount() == 0 && signal.inFlight.load() == 0)
            return true;
        if (deadline.isForever())
            signal.idle.wait(lock);
        else if (signal.idle.wait_until(lock, deadline.deadline<std::chrono::steady_clock>()) ==
                 std::cv_status::timeout)
            return activeTaskCount() == 0 && signal.inFlight.load() == 0;
    }
}

} // namespace common
} // namespace vexo
