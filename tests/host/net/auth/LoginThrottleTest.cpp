// The per-address slowing of password guesses, on a clock the test moves.
#include "host/net/auth/LoginThrottle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using vantor::common::LoginThrottle;

namespace {

class LoginThrottleTest : public ::testing::Test
{
protected:
    // The time now: start + ms.
    LoginThrottle::Clock::time_point at(int ms) const { return start + std::chrono::milliseconds(ms); }
    void moveTo(int ms) { now = at(ms); }
    // Admitted checks of the address, each failing, until the first refusal.
    int failUntilRefused(std::string const& address)
    {
        int checks = 0;
        while (throttle.admit(address).admitted) {
            throttle.finish(address, false);
            ++checks;
        }
        return checks;
    }

    const LoginThrottle::Clock::time_point start = LoginThrottle::Clock::now();
    LoginThrottle::Clock::time_point now = start;
    LoginThrottle throttle{[this] { return now; }};
};

TEST_F(LoginThrottleTest, ABurstGetsTheFreeChecksThenOneCheckASecond)
{
    // 32 log-ins arrive together, before any check has ended: the running checks count
    // as failures.
    int admitted = 0, reported = 0;
    for (int i = 0; i < 32; ++i) {
        const auto admission = throttle.admit("10.0.0.1");
        admitted += admission.admitted;
        reported += admission.report;
        if (!admission.admitted) {
            EXPECT_EQ(1, admission.retryAfterSeconds);
        }
    }
    EXPECT_EQ(LoginThrottle::freeChecks, admitted);
    EXPECT_EQ(1, reported);
    EXPECT_TRUE(throttle.admit("10.0.0.2").admitted); // another address is not slowed

    moveTo(300);
    for (int i = 0; i < admitted; ++i)
        throttle.finish("10.0.0.1", false);
    moveTo(1299);
    const auto early = throttle.admit("10.0.0.1");
    EXPECT_FALSE(early.admitted);
    EXPECT_FALSE(early.report);
    EXPECT_EQ(1, early.retryAfterSeconds);
    moveTo(1300);
    EXPECT_TRUE(throttle.admit("10.0.0.1").admitted);
    // One at a time, even when its second has passed.
    moveTo(5000);
    EXPECT_FALSE(throttle.admit("10.0.0.1").admitted);
    throttle.finish("10.0.0.1", false);
    moveTo(5500);
    EXPECT_FALSE(throttle.admit("10.0.0.1").admitted);
    moveTo(6000);
    EXPECT_TRUE(throttle.admit("10.0.0.1").admitted);
    throttle.finish("10.0.0.1", false);

    // Reported again a minute after its last report.
    moveTo(59999);
    EXPECT_TRUE(throttle.admit("10.0.0.1").admitted);
    EXPECT_FALSE(throttle.admit("10.0.0.1").report);
    moveTo(60000);
    const auto later = throttle.admit("10.0.0.1");
    EXPECT_FALSE(later.admitted);
    EXPECT_TRUE(later.report);
}

TEST_F(LoginThrottleTest, FailuresAreForgottenOnASuccessOrAMinuteAfterTheLast)
{
    struct Case {
        const char* name;
        bool succeed; // the slowed check's outcome
        int thenMs;   // when the next checks are asked for
        int checks;   // how many are admitted then
    };
    const Case cases[] = {
        {"a success", true, 1000, LoginThrottle::freeChecks},
        {"a minute without failure", false, 1000 + 60000, LoginThrottle::freeChecks},
        {"less than a minute without failure", false, 1000 + 59999, 1},
    };
    int base = 0;
    for (auto const& c : cases) {
        const std::string address = c.name;
        moveTo(base);
        ASSERT_EQ(LoginThrottle::freeChecks, failUntilRefused(address)) << c.name;
        moveTo(base + 1000);
        ASSERT_TRUE(throttle.admit(address).admitted) << c.name;
        throttle.finish(address, c.succeed);
        moveTo(base + c.thenMs);
        EXPECT_EQ(c.checks, failUntilRefused(address)) << c.name;
        base += 200000;
    }
}

// Log-ins turned away for a full line of checks cost no free check, and put nobody
// behind: not the address itself, not another.
TEST_F(LoginThrottleTest, LogInsTurnedAwayCostNoFreeCheckAndPutNobodyBehind)
{
    // Turned away, and back at once, again and again.
    for (int i = 0; i < 20; ++i) {
        const auto admission = throttle.admit("10.0.0.1");
        ASSERT_TRUE(admission.admitted) << i;
        EXPECT_EQ(0, admission.recent) << i;
        EXPECT_EQ(now, admission.queuedSince) << i;
        throttle.withdraw("10.0.0.1", admission.queuedSince);
    }
    EXPECT_EQ(0, throttle.admit("10.0.0.2").recent);
    throttle.finish("10.0.0.2", false);
    EXPECT_EQ(1, throttle.admit("10.0.0.2").recent) << "a failure puts its address behind";
    EXPECT_EQ(1, throttle.admit("10.0.0.2").recent) << "a check waiting does not";
    throttle.finish("10.0.0.2", false);
    throttle.finish("10.0.0.2", false);
    // Every free check is left to the address turned away.
    moveTo(1000);
    EXPECT_EQ(LoginThrottle::freeChecks, failUntilRefused("10.0.0.1"));
}

// The log-ins of one address (several users behind one NAT address, or one client with
// log-ins in flight), on a clock that stands at each step's time. Each step is a log-in:
// admitted, with the place it queues since, then turned away by a full line or checked.
// A log-in takes the place of the oldest refusal of its address at least a second old
// (the Retry-After), else it queues as a newcomer (since now); nothing else moves it.
TEST_F(LoginThrottleTest, EachLogInOfAnAddressAnswersOnlyForItselfInTheLine)
{
    const int cap = static_cast<int>(LoginThrottle::maxRefusals);
    struct Step {
        int atMs;
        bool turnedAway; // else checked (and right)
        int sinceMs;     // the place it queues since
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    std::vector<Case> cases = {
        {"two users' refusals interleaved, each back after its Retry-After",
         {{0, true, 0}, {400, true, 400}, {1000, true, 0}, {1400, true, 400}, {2000, false, 0}, {2400, false, 400},
          {2500, false, 2500}}},
        {"a first log-in just after another user's refusal", {{0, true, 0}, {100, false, 100}, {1000, false, 0}}},
        {"one user back early, one on time: the early one is a newcomer, the places stay",
         {{0, true, 0}, {200, true, 200}, {500, true, 500}, {1200, false, 0}, {1500, false, 200},
          {1500, false, 500}, {1500, false, 1500}}},
        {"back just before its Retry-After", {{0, true, 0}, {999, false, 999}, {1000, false, 0}}},
        {"back at the last moment of its place", {{0, true, 0}, {2999, false, 0}}},
        {"back after its place is forgotten", {{0, true, 0}, {3000, false, 3000}}},
        {"turned away each time it waits as told: the place stays until it is checked",
         {{0, true, 0}, {1000, true, 0}, {3500, true, 0}, {6000, false, 0}, {6000, false, 6000}}},
    };
    // More refusals than an address keeps: the oldest go.
    Case capped{"more log-ins turned away than are remembered", {}};
    for (int i = 0; i < cap + 4; ++i)
        capped.steps.push_back({i, true, i});
    for (int i = 0; i < cap; ++i)
        capped.steps.push_back({1100, false, 4 + i});
    capped.steps.push_back({1100, false, 1100});
    cases.push_back(capped);

    int base = 0;
    for (auto const& c : cases) {
        const std::string address = c.name;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            auto const& step = c.steps[i];
            moveTo(base + step.atMs);
            const auto admission = throttle.admit(address);
            ASSERT_TRUE(admission.admitted) << c.name << ", step " << i;
            EXPECT_EQ(0, admission.recent) << c.name << ", step " << i;
            EXPECT_EQ(at(base + step.sinceMs), admission.queuedSince) << c.name << ", step " << i;
            if (step.turnedAway)
                throttle.withdraw(address, admission.queuedSince);
            else
                throttle.finish(address, true);
        }
        base += 200000;
    }
}

// New addresses, one after the other on the clock, each failing or turned away by a full
// line: the table drops each address as soon as it may be forgotten (a minute after its
// failure, placeMemory after it was turned away), and holds maxAddresses at most.
TEST_F(LoginThrottleTest, TheTableStaysBoundedAndForgetsAsNewAddressesArrive)
{
    struct Case {
        const char* name;
        int stepMs;    // between two new addresses
        bool turnAway; // or fail
        std::size_t count;
        std::size_t held; // addresses held from the held-th on
    };
    const Case cases[] = {
        {"a failure each 4 ms", 4, false, 20000, 15000},
        {"a log-in turned away each ms", 1, true, 20000, 3000},
        {"more failures in a minute than the table holds", 1, false, LoginThrottle::maxAddresses + 100,
         LoginThrottle::maxAddresses},
    };
    for (auto const& c : cases) {
        LoginThrottle flooded{[this] { return now; }};
        for (std::size_t i = 0; i < c.count; ++i) {
            moveTo(static_cast<int>(i) * c.stepMs);
            const std::string address = "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) +
                                        "." + std::to_string(i & 255);
            const auto admission = flooded.admit(address);
            ASSERT_TRUE(admission.admitted) << c.name << ", " << i;
            if (c.turnAway)
                flooded.withdraw(address, admission.queuedSince);
            else
                flooded.finish(address, false);
            ASSERT_EQ(std::min(i + 1, c.held), flooded.addresses()) << c.name << ", " << i;
        }
        // A minute later, one address: everything else is forgotten.
        moveTo(static_cast<int>(c.count) * c.stepMs + 60000);
        EXPECT_TRUE(flooded.admit("10.255.0.1").admitted) << c.name;
        EXPECT_EQ(1u, flooded.addresses()) << c.name;
    }
}

// A flood of new addresses, each turned away (so each is remembered for placeMemory),
// more in a second than the table holds: the address that waits its Retry-After
// meanwhile is still known when it comes back, with its place.
TEST_F(LoginThrottleTest, AnAddressWaitingItsRetryAfterKeepsItsPlaceWhenNewAddressesOverflowTheTable)
{
    const auto floodFor = [this](int fromUs, int toUs) {
        for (int us = fromUs; us < toUs; us += 100) {
            now = start + std::chrono::microseconds(us);
            const std::string address = "10." + std::to_string(us >> 16) + "." + std::to_string((us >> 8) & 255) +
                                        "." + std::to_string(us & 255);
            throttle.withdraw(address, throttle.admit(address).queuedSince);
        }
    };
    floodFor(0, 2000000);
    ASSERT_EQ(LoginThrottle::maxAddresses, throttle.addresses());
    const auto waiting = throttle.admit("192.0.2.1");
    throttle.withdraw("192.0.2.1", waiting.queuedSince);
    floodFor(2000000, 3000000);
    EXPECT_EQ(LoginThrottle::maxAddresses, throttle.addresses());
    const auto back = throttle.admit("192.0.2.1");
    EXPECT_EQ(0, back.recent);
    EXPECT_EQ(waiting.queuedSince, back.queuedSince);
}

} // namespace
