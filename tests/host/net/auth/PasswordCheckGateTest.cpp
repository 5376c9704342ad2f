// The gate of password checks: never more than its size at once, and a check that
// throws still lets the next one in.
#include "host/net/auth/PasswordCheckGate.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using vantor::common::PasswordCheckGate;

namespace {

TEST(PasswordCheckGateTest, RunsNoMoreThanItsSizeAtOnce)
{
    PasswordCheckGate gate(2);
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0, most = 0, done = 0;
    bool open = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            gate.run([&] {
                std::unique_lock<std::mutex> lock(mutex);
                most = std::max(most, ++inside);
                changed.notify_all();
                changed.wait(lock, [&] { return open; });
                --inside;
                ++done;
            });
        });
    {
        // Two checks hold their turns; the six others wait at the gate.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return inside == 2; });
    }
    while (gate.waiting() < 6)
        std::this_thread::yield();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(2, inside);
        open = true;
    }
    changed.notify_all();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(2, most);
    EXPECT_EQ(8, done);

    PasswordCheckGate one(1);
    EXPECT_THROW(one.run([] { throw std::runtime_error("no hash"); }), std::runtime_error);
    bool ran = false;
    one.run([&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace
