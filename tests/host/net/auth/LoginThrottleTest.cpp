// The per-address slowing of password guesses, on a clock the test moves.
#include "host/net/auth/LoginThrottle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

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

// Log-ins turned away for a full line of checks cost no free check. One that comes back
// before its Retry-After puts the address behind one that has not; that is forgotten a
// minute after the last one, and on a success.
TEST_F(LoginThrottleTest, LogInsBackBeforeTheirRetryAfterPutTheAddressBehindOthersButCostNoFreeCheck)
{
    // Turned away, and back at once, again and again.
    for (int i = 0; i < 20; ++i) {
        const auto admission = throttle.admit("10.0.0.1");
        ASSERT_TRUE(admission.admitted) << i;
        EXPECT_EQ(i, admission.recent) << i;
        throttle.withdraw("10.0.0.1", admission.queuedSince);
    }
    EXPECT_EQ(0, throttle.admit("10.0.0.2").recent);
    throttle.finish("10.0.0.2", false);
    EXPECT_EQ(1, throttle.admit("10.0.0.2").recent);
    throttle.finish("10.0.0.2", false);
    // Back after its Retry-After: every free check is left to the address turned away.
    moveTo(1000);
    EXPECT_EQ(LoginThrottle::freeChecks, failUntilRefused("10.0.0.1"));
    moveTo(2000);
    auto admission = throttle.admit("10.0.0.1");
    ASSERT_TRUE(admission.admitted);
    EXPECT_EQ(LoginThrottle::freeChecks + 19, admission.recent);
    throttle.finish("10.0.0.1", true);
    EXPECT_EQ(0, throttle.admit("10.0.0.1").recent) << "forgotten on a success";
    throttle.finish("10.0.0.1", true);

    // Two addresses back early once at 2000 ms: still behind 59.999 s later, not a minute later.
    for (auto const* address : {"10.0.0.3", "10.0.0.4"})
        for (int i = 0; i < 2; ++i)
            throttle.withdraw(address, throttle.admit(address).queuedSince);
    moveTo(2000 + 59999);
    EXPECT_EQ(1, throttle.admit("10.0.0.3").recent);
    moveTo(2000 + 60000);
    EXPECT_EQ(0, throttle.admit("10.0.0.4").recent) << "forgotten a minute after the last";
}

// An address turned away by a full line at 0 ms, back later: it keeps the place of that
// log-in (it queues since 0 ms) until placeMemory after it was turned away; it goes behind
// others (one more) only when back before its Retry-After.
TEST_F(LoginThrottleTest, AnAddressTurnedAwayKeepsItsPlaceAndGoesBehindOnlyWhenBackEarly)
{
    struct Case {
        const char* name;
        int backMs;
        int recent;
        int queuedSinceMs;
    };
    const Case cases[] = {
        {"back at once", 0, 1, 0},
        {"back just before its Retry-After", 999, 1, 0},
        {"back after its Retry-After", 1000, 0, 0},
        {"back at the last moment of its place", 2999, 0, 0},
        {"back after its place is forgotten", 3000, 0, 3000},
    };
    int base = 0;
    for (auto const& c : cases) {
        const std::string address = c.name;
        moveTo(base);
        auto admission = throttle.admit(address);
        ASSERT_EQ(at(base), admission.queuedSince) << c.name;
        throttle.withdraw(address, admission.queuedSince);
        moveTo(base + c.backMs);
        admission = throttle.admit(address);
        ASSERT_TRUE(admission.admitted) << c.name;
        EXPECT_EQ(c.recent, admission.recent) << c.name;
        EXPECT_EQ(at(base + c.queuedSinceMs), admission.queuedSince) << c.name;
        base += 200000;
    }

    // Two log-ins queue at 0 and 200 ms; the later one is turned away at once, the earlier
    // one at 400 ms (it waited and lost its place to a better one): the address keeps the
    // earlier place, also when turned away again each time it waits as told...
    moveTo(base);
    const auto first = throttle.admit("10.0.0.1");
    moveTo(base + 200);
    throttle.withdraw("10.0.0.1", throttle.admit("10.0.0.1").queuedSince);
    moveTo(base + 400);
    throttle.withdraw("10.0.0.1", first.queuedSince);
    for (int backMs : {1400, 3400, 6000}) {
        moveTo(base + backMs);
        const auto admission = throttle.admit("10.0.0.1");
        EXPECT_EQ(0, admission.recent) << backMs;
        EXPECT_EQ(at(base), admission.queuedSince) << backMs;
        throttle.withdraw("10.0.0.1", admission.queuedSince);
    }
    // ... until a check of it ends.
    moveTo(base + 7000);
    ASSERT_EQ(at(base), throttle.admit("10.0.0.1").queuedSince);
    throttle.finish("10.0.0.1", false);
    EXPECT_EQ(at(base + 7000), throttle.admit("10.0.0.1").queuedSince);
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

// A flood of new addresses, each turned away and back at once (so each is remembered for
// a minute), more in a second than the table holds: the address that waits its
// Retry-After meanwhile is still known when it comes back, with its place.
TEST_F(LoginThrottleTest, AnAddressWaitingItsRetryAfterKeepsItsPlaceWhenNewAddressesOverflowTheTable)
{
    const auto floodFor = [this](int fromUs, int toUs) {
        for (int us = fromUs; us < toUs; us += 100) {
            now = start + std::chrono::microseconds(us);
            const std::string address = "10." + std::to_string(us >> 16) + "." + std::to_string((us >> 8) & 255) +
                                        "." + std::to_string(us & 255);
            for (int i = 0; i < 2; ++i)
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
