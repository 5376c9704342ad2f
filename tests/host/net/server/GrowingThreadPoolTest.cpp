// The server's request threads: started as work comes, never more than the maximum,
// work beyond it waits and still runs.
#include "host/net/server/GrowingThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

using vantor::server::GrowingThreadPool;

TEST(GrowingThreadPoolTest, StartsThreadsAsWorkComesUpToTheMaximum)
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, finished = 0;
    bool open = false;
    const auto job = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        ++finished;
        changed.notify_all();
    };
    GrowingThreadPool pool(3);
    EXPECT_EQ(0u, pool.threadCount());
    for (int i = 0; i < 5; ++i)
        pool.enqueue(job);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return running == 3; }));
    }
    EXPECT_EQ(3u, pool.threadCount());
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return finished == 5; }));
    }
    // Free threads take new work without new threads.
    pool.enqueue(job);
    EXPECT_EQ(3u, pool.threadCount());
    pool.shutdown();
    EXPECT_EQ(6, finished);
    EXPECT_EQ(0u, pool.threadCount());
}

// A job that hands its work on as it ends (a connection handed back to the loop, whose
// next request comes at once) leaves that work to its own thread.
TEST(GrowingThreadPoolTest, WorkQueuedByAJobAboutToEndWaitsForItsThread)
{
    GrowingThreadPool pool(8);
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    std::function<void(int)> handOn = [&](int left) {
        if (left > 0) {
            pool.finishing();
            pool.enqueue([&, left] { handOn(left - 1); });
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++done;
        changed.notify_all();
    };
    pool.enqueue([&] { handOn(20); });
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return done == 21; }));
    EXPECT_EQ(1u, pool.threadCount());
}

// A job of one pool that says another pool's thread is finishing changes nothing there:
// that pool's only thread is busy, so work queued on it waits.
TEST(GrowingThreadPoolTest, OnlyAJobOfThePoolFreesOneOfItsThreads)
{
    GrowingThreadPool busy(1), other(1);
    std::promise<void> started, release;
    std::shared_future<void> gate = release.get_future().share();
    busy.enqueue([&started, gate] {
        started.set_value();
        gate.wait();
    });
    started.get_future().wait();
    std::promise<std::size_t> waiting;
    other.enqueue([&] {
        busy.finishing();
        busy.enqueue([] {});
        waiting.set_value(busy.waiting());
    });
    auto seen = waiting.get_future();
    ASSERT_EQ(std::future_status::ready, seen.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(1u, seen.get());
    release.set_value();
    busy.shutdown();
    other.shutdown();
}
