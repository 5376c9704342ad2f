// The gate of password checks: never more than its size at once, and a check that
// throws still lets the next one in; the line of waiting checks, its order (local callers,
// then the peers with the fewest failures, then the earliest queued, then by arrival) and
// its bound on peers.
#include "host/net/auth/PasswordCheckGate.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using vantor::common::PasswordCheckGate;

namespace {

const std::chrono::seconds bound{30};

// Waits until the gate's line holds this many checks, at most the bound.
::testing::AssertionResult awaitLine(PasswordCheckGate const& gate, int waiters)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (gate.waiting() != waiters) {
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure()
                   << "the line holds " << gate.waiting() << " checks, not " << waiters << ", after 30 s";
        std::this_thread::yield();
    }
    return ::testing::AssertionSuccess();
}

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
    EXPECT_TRUE(awaitLine(gate, 6));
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

// A check that holds its place in the gate until released (at the latest when it goes).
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
    ~HeldCheck() { release(); }
    void release()
    {
        if (!thread_.joinable())
            return;
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> entered_, release_;
    std::thread thread_;
};

// A gate of two places, both held, so that every check that arrives waits in its line (at
// most four peers), and the order in which the checks ran. Whatever a test leaves, the
// places are freed and every check is waited for.
class PasswordCheckGateLineTest : public ::testing::Test
{
protected:
    struct Waiter {
        std::string name;
        bool ran = false;
        std::promise<void> answer;
        std::future<void> done = answer.get_future();
        std::thread thread;
    };

    ~PasswordCheckGateLineTest() override
    {
        freed.release();
        kept.release();
        for (auto& waiter : waiters)
            waiter->thread.join();
    }

    // A local caller (priority -1) or a peer at (priority, queued since start + sinceMs)
    // arrives at the line.
    Waiter& arrive(std::string const& name, int priority, int sinceMs = 0)
    {
        waiters.push_back(std::unique_ptr<Waiter>(new Waiter));
        Waiter* waiter = waiters.back().get();
        waiter->name = name;
        const auto check = [this, waiter] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(waiter->name);
        };
        const PasswordCheckGate::PeerPlace place{priority, start + std::chrono::milliseconds(sinceMs)};
        waiter->thread = std::thread([this, waiter, check, place] {
            if (place.priority < 0) {
                gate.run(check);
                waiter->ran = true;
            } else {
                waiter->ran = gate.runPeer(check, place);
            }
            waiter->answer.set_value();
        });
        return *waiter;
    }
    Waiter& named(std::string const& name)
    {
        return **std::find_if(waiters.begin(), waiters.end(), [&](auto const& w) { return w->name == name; });
    }
    // Whether the waiter was answered (its check ran or was refused) within the bound.
    static ::testing::AssertionResult answered(Waiter& waiter)
    {
        if (waiter.done.wait_for(bound) != std::future_status::ready)
            return ::testing::AssertionFailure() << waiter.name << " is not answered after 30 s";
        return ::testing::AssertionSuccess();
    }
    // Frees the places: the line runs through one of them, check after check.
    ::testing::AssertionResult runTheLine()
    {
        freed.release();
        const auto lineRan = awaitLine(gate, 0);
        kept.release();
        for (auto& waiter : waiters) {
            const auto result = answered(*waiter);
            if (!result)
                return result;
        }
        return lineRan;
    }
    // Whether just the checks in order ran.
    ::testing::AssertionResult ranAsOrdered() const
    {
        for (auto const& waiter : waiters)
            if (waiter->ran != (std::find(order.begin(), order.end(), waiter->name) != order.end()))
                return ::testing::AssertionFailure() << waiter->name << (waiter->ran ? " ran" : " did not run");
        return ::testing::AssertionSuccess();
    }

    const PasswordCheckGate::Clock::time_point start = PasswordCheckGate::Clock::now();
    PasswordCheckGate gate{2};
    HeldCheck kept{gate}, freed{gate};
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::unique_ptr<Waiter>> waiters;
};

TEST_F(PasswordCheckGateLineTest, LocalCallersGoFirstThenTheFewestFailuresThenArrivals)
{
    ASSERT_EQ(4, gate.maxPeersWaiting());
    // Each arrives once the one before has joined the line.
    arrive("3 failures, 1st", 3);
    ASSERT_TRUE(awaitLine(gate, 1));
    arrive("1 failure, 1st", 1);
    ASSERT_TRUE(awaitLine(gate, 2));
    arrive("3 failures, 2nd", 3);
    ASSERT_TRUE(awaitLine(gate, 3));
    arrive("1 failure, 2nd", 1);
    ASSERT_TRUE(awaitLine(gate, 4));
    // The line holds four peers: a local caller is not refused, and goes first.
    arrive("local", -1);
    ASSERT_TRUE(awaitLine(gate, 5));
    // A peer no better than the line's last is refused at once, without a check...
    Waiter& noBetter = arrive("3 failures, 3rd", 3);
    ASSERT_TRUE(answered(noBetter));
    EXPECT_FALSE(noBetter.ran);
    // ... and a better one takes the place of the last (of the most failures, the latest).
    arrive("no failure", 0);
    Waiter& displaced = named("3 failures, 2nd");
    ASSERT_TRUE(answered(displaced));
    EXPECT_FALSE(displaced.ran);
    EXPECT_EQ(5, gate.waiting());

    ASSERT_TRUE(runTheLine());
    const std::vector<std::string> expected = {"local", "no failure", "1 failure, 1st", "1 failure, 2nd",
                                               "3 failures, 1st"};
    EXPECT_EQ(expected, order);
    EXPECT_TRUE(ranAsOrdered());
}

// Among equal priorities the earlier queued goes first, and in a full line it takes the
// place of a later queued one: a peer that waited its Retry-After with the place it kept is
// not overtaken by newer arrivals. A tie refuses the newcomer.
TEST_F(PasswordCheckGateLineTest, AmongEqualPrioritiesTheEarliestQueuedGoFirst)
{
    struct Arrival {
        const char* name;
        int priority;
        int sinceMs;
        const char* displaces; // nullptr: joins a line with room; "": refused at once
    };
    const Arrival arrivals[] = {
        {"0 at 500 ms, 1st", 0, 500, nullptr},
        {"0 at 600 ms", 0, 600, nullptr},
        {"0 at 500 ms, 2nd", 0, 500, nullptr},
        {"0 at 700 ms", 0, 700, nullptr},
        {"0 at 700 ms, later", 0, 700, ""},
        {"0 at 800 ms", 0, 800, ""},
        {"1 at 0 ms", 1, 0, ""},
        {"0 at 100 ms", 0, 100, "0 at 700 ms"},
        {"0 at 550 ms", 0, 550, "0 at 600 ms"},
    };
    int lined = 0;
    for (auto const& a : arrivals) {
        Waiter& newcomer = arrive(a.name, a.priority, a.sinceMs);
        if (!a.displaces) {
            ASSERT_TRUE(awaitLine(gate, ++lined)) << a.name;
            continue;
        }
        Waiter& refused = *a.displaces ? named(a.displaces) : newcomer;
        ASSERT_TRUE(answered(refused)) << a.name;
        EXPECT_FALSE(refused.ran) << a.name;
        EXPECT_EQ(4, gate.waiting()) << a.name;
    }

    ASSERT_TRUE(runTheLine());
    const std::vector<std::string> expected = {"0 at 100 ms", "0 at 500 ms, 1st", "0 at 500 ms, 2nd", "0 at 550 ms"};
    EXPECT_EQ(expected, order);
    EXPECT_TRUE(ranAsOrdered());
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
    std::thread next([&] { ran = gate.runPeer([] {}, {0, PasswordCheckGate::Clock::now()}); });
    EXPECT_TRUE(awaitLine(gate, 1));
    release.set_value();
    next.join();
    throwing.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(0, gate.waiting());
}

} // namespace
