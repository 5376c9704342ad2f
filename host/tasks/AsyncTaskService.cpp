#include "host/tasks/AsyncTaskService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace vexo {
namespace common {

namespace {

thread_local QThreadPool const* currentPool = nullptr;

class PoolRunnable : public QRunnable
{
public:
    PoolRunnable(QThreadPool const* pool, std::function<void()> work) : pool_(pool), work_(std::move(work))
    {
        setAutoDelete(true);
    }
    void run() override
    {
        currentPool = pool_;
        work_();
        work_ = nullptr; // drop the task's references while still marked as a pool thread
        currentPool = nullptr;
    }

private:
    QThreadPool const* pool_;
    std::function<void()> work_;
};

} // namespace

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
    pool_->start(new PoolRunnable(pool_, std::move(work)), priority);
}

void AsyncTaskService::addTask(std::shared_ptr<AsyncTask> task)
{
    if (!task)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++created_;
}

std::shared_ptr<AsyncTask> AsyncTaskService::createTask(std::function<void(std::shared_ptr<AsyncTask>)> body)
{
    std::shared_ptr<AsyncTaskService> service = shared_from_this();
    AsyncTask::TaskFunction wrapper = [body](std::shared_ptr<AsyncTask> task) -> bool {
        body(std::move(task));
        return true;
    };
    auto task = std::make_shared<AsyncTask>(service, std::move(wrapper));
    addTask(task);
    return task;
}

void AsyncTaskService::taskActivated(std::shared_ptr<AsyncTask> const& task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    active_.insert(task.get(), task);
}

void AsyncTaskService::taskReleased(AsyncTask* task)
{
    std::shared_ptr<AsyncTask> keep; // released outside the lock
    {
        std::lock_guard<std::mutex> lock(mutex_);
        keep = active_.take(task);
    }
    idle_.notify_all();
}

int AsyncTaskService::activeTaskCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return active_.size();
}

quint64 AsyncTaskService::createdTaskCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
}

bool AsyncTaskService::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    QCoreApplication* app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    for (;;) {
        if (mainThread) {
            if (activeTaskCount() == 0)
                return true;
            if (deadline.hasExpired())
                return false;
            // End handlers of tasks started here run on this thread: keep serving them.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        } else {
            std::unique_lock<std::mutex> lock(mutex_);
            if (active_.isEmpty())
                return true;
            if (deadline.hasExpired())
                return false;
            idle_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
}

} // namespace common
} // namespace vexo
