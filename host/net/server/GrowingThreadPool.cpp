/*
 * Runs queued jobs on worker threads that start on demand, up to a cap, and stay until shutdown.
 * One mutex guards the job deque, the thread list and the idle and finishing counts. enqueue
 * starts a thread only when queued jobs outnumber idle threads plus those whose job called
 * finishing(); otherwise it wakes one waiting worker. Workers take jobs in order and run them
 * without the lock.
 */
#include "host/net/server/GrowingThreadPool.h"

#include <algorithm>

namespace vantor {
namespace server {

// A cap of 0 becomes 1, so queued work always gets a thread.
GrowingThreadPool::GrowingThreadPool(std::size_t maxThreads) : maxThreads_(std::max<std::size_t>(1, maxThreads)) {}

GrowingThreadPool::~GrowingThreadPool()
{
    shutdown();
}

void GrowingThreadPool::enqueue(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_)
        return;
    jobs_.push_back(std::move(job));
    // Example: 2 jobs queued, 1 idle thread, 0 finishing gives 1 unclaimed, so a thread starts if
    // below the cap; at the cap the job waits its turn.
    if (unclaimed() > 0 && threads_.size() < maxThreads_)
        threads_.emplace_back([this] { work(); });
    else
        wake_.notify_one();
}

void GrowingThreadPool::shutdown()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Joining happens outside the lock because workers need the lock to drain the queue and
        // return.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
}

std::size_t GrowingThreadPool::threadCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

namespace {
// The job the calling thread runs: of which pool, and whether it said it is finishing.
struct RunningJob {
    GrowingThreadPool const* pool = nullptr;
    bool finishing = false;
};
thread_local RunningJob runningJob;
} // namespace

void GrowingThreadPool::finishing()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a job of this pool frees one of its threads.
    if (runningJob.pool == this && !runningJob.finishing) {
        runningJob.finishing = true;
        ++finishing_;
    }
}

std::size_t GrowingThreadPool::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unclaimed();
}

std::size_t GrowingThreadPool::unclaimed() const
{
    const std::size_t free = idle_ + finishing_;
    return jobs_.size() > free ? jobs_.size() - free : 0;
}

void GrowingThreadPool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty())
            return; // stopping, nothing left
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        const RunningJob outer = runningJob;
        runningJob = RunningJob{this, false};
        job();
        const bool finished = runningJob.finishing;
        runningJob = outer;
        lock.lock();
        // A finishing job keeps counting as a free thread until it has returned.
        if (finished)
            --finishing_;
    }
}

} // namespace server
} // namespace vantor
