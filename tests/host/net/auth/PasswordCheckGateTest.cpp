// The gate of password checks: never more than its size at once, and a check that
// throws still lets the next one in; the line of waiting checks, its order (local callers,
// then the peers with the fewest failures, then by arrival) and its bound on peers.
#include "host/net/auth/PasswordCheckGate.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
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

// Waits until the gate's line holds this many checks.
void awaitLine(PasswordCheckGate const& gate, int waiters)
{
    while (gate.waiting() != waiters)
        std::this_thread::yield();
}

// A check that holds its place in the gate until released.
class HeldCheck
{
public:
    explicit HeldCheck(PasswordCheckGate& gate)
        : thread_([this, &gate] {
            gate.run([this] {
                entered_.set_value();
                release_.get_future().wait();
            });
        })
    {
        entered_.get_future().wait();
    }
    void release()
    {
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> entered_, release_;
    std::thread thread_;
};

TEST(PasswordCheckGateTest, TheLineServesLocalCallersThenTheFewestFailuresThenArrivals)
{
    PasswordCheckGate gate(2);
    ASSERT_EQ(4, gate.maxPeersWaiting());
    // Both places taken: every other check waits in the line.
    HeldCheck kept(gate), freed(gate);

    std::mutex mutex;
    std::vector<std::string> order;
    struct Waiter {
        std::string name;
        int priority; // -1: a local caller
        bool ran = false;
        std::thread thread;
    };
    std::vector<std::unique_ptr<Waiter>> waiters;
    // Arrives at the line, once the one before has joined it.
    const auto arrive = [&](std::string const& name, int priority) -> Waiter& {
        waiters.push_back(std::unique_ptr<Waiter>(new Waiter{name, priority, false, std::thread()}));
        Waiter* waiter = waiters.back().get();
        const auto check = [&mutex, &order, waiter] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(waiter->name);
        };
        waiter->thread = std::thread([&gate, waiter, check] {
            if (waiter->priority < 0) {
                gate.run(check);
                waiter->ran = true;
            } else {
                waiter->ran = gate.runPeer(check, waiter->priority);
            }
        });
        return *waiter;
    };

    arrive("3 failures, 1st", 3);
    awaitLine(gate, 1);
    arrive("1 failure, 1st", 1);
    awaitLine(gate, 2);
    arrive("3 failures, 2nd", 3);
    awaitLine(gate, 3);
    arrive("1 failure, 2nd", 1);
    awaitLine(gate, 4);
    // The line holds four peers: a local caller is not refused, and goes first.
    arrive("local", -1);
    awaitLine(gate, 5);
    // A peer no better than the line's last is refused at once, without a check...
    Waiter& noBetter = arrive("3 failures, 3rd", 3);
    noBetter.thread.join();
    EXPECT_FALSE(noBetter.ran);
    // ... and a better one takes the place of the last (of the most failures, the latest).
    arrive("no failure", 0);
    Waiter& displaced = *waiters[2]; // "3 failures, 2nd"
    displaced.thread.join();
    EXPECT_FALSE(displaced.ran);
    EXPECT_EQ(5, gate.waiting());

    // One place frees: the line runs through it one check after the other.
    freed.release();
    awaitLine(gate, 0);
    kept.release();
    for (auto& waiter : waiters)
        if (waiter->thread.joinable())
            waiter->thread.join();
    const std::vector<std::string> expected = {"local", "no failure", "1 failure, 1st", "1 failure, 2nd",
                                               "3 failures, 1st"};
    EXPECT_EQ(expected, order);
    for (auto const& waiter : waiters)
        EXPECT_EQ(waiter->ran, std::find(order.begin(), order.end(), waiter->name) != order.end()) << waiter->name;
}

TEST(PasswordCheckGateTest, AThrowingCheckHandsItsPlaceToTheNextInLine)
{
    PasswordCheckGate gate(1);
    std::promise<void> entered, release;
    const auto throwingCheck = [&] {
        entered.set_value();
        release.get_future().wait();
        throw std::runtime_error("no hash");
    };
    std::thread throwing([&] { EXPECT_THROW(gate.run(throwingCheck), std::runtime_error); });
    entered.get_future().wait();
    bool ran = false;
    std::thread next([&] { ran = gate.runPeer([] {}, 0); });
    awaitLine(gate, 1);
    release.set_value();
    next.join();
    throwing.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(0, gate.waiting());
}

} // namespace
