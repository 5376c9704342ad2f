#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantor {
namespace server {

// The server's request threads: started as work arrives, up to a maximum, kept until
// shutdown. Work beyond the maximum waits in order for a free thread.
class GrowingThreadPool : public httplib::TaskQueue
{
public:
    explicit GrowingThreadPool(std::size_t maxThreads);
    ~GrowingThreadPool() override;

    void enqueue(std::function<void()> job) override;
    // Runs the waiting work, then joins every thread.
    void shutdown() override;

    std::size_t threadCount() const;
    // Work waiting with no free thread to take it.
    std::size_t waiting() const;
    // Called by a job that is about to end (after it handed its work on): the thread
    // counts as free, so that work queued meanwhile waits for it rather than starting
    // a thread of its own.
    void finishing();

private:
    void work();
    // Queued work beyond the free threads (the lock held).
    std::size_t unclaimed() const;

    const std::size_t maxThreads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t finishing_ = 0;
    bool stopping_ = false;
};

} // namespace server
} // namespace vantor
