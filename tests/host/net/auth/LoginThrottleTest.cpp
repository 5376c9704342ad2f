// The per-address slowing of password guesses, on a clock the test moves.
#include "host/net/auth/LoginThrottle.h"

#include <gtest/gtest.h>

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

// Log-ins turned away for a full line of checks cost no free check, but put the address
// behind one that has not been turned away; that is forgotten a minute after the last one,
// and on a success.
TEST_F(LoginThrottleTest, LogInsTurnedAwayPutTheAddressBehindOthersButCostNoFreeCheck)
{
    for (int i = 0; i < 20; ++i) {
        const auto admission = throttle.admit("10.0.0.1");
        ASSERT_TRUE(admission.admitted) << i;
        EXPECT_EQ(i, admission.recent) << i;
        throttle.withdraw("10.0.0.1");
    }
    EXPECT_EQ(0, throttle.admit("10.0.0.2").recent);
    throttle.finish("10.0.0.2", false);
    EXPECT_EQ(1, throttle.admit("10.0.0.2").recent);
    throttle.finish("10.0.0.2", false);
    // Every free check is left to the address turned away.
    EXPECT_EQ(LoginThrottle::freeChecks, failUntilRefused("10.0.0.1"));
    moveTo(1000);
    auto admission = throttle.admit("10.0.0.1");
    ASSERT_TRUE(admission.admitted);
    EXPECT_EQ(LoginThrottle::freeChecks + 20, admission.recent);
    throttle.finish("10.0.0.1", true);
    EXPECT_EQ(0, throttle.admit("10.0.0.1").recent) << "forgotten on a success";
    throttle.withdraw("10.0.0.1");
    moveTo(1000 + 59999);
    EXPECT_EQ(1, throttle.admit("10.0.0.1").recent);
    throttle.withdraw("10.0.0.1");
    moveTo(1000 + 59999 + 60000);
    EXPECT_EQ(0, throttle.admit("10.0.0.1").recent) << "forgotten a minute after the last";
}

TEST_F(LoginThrottleTest, TheTableOfAddressesStaysBounded)
{
    // A failure from each of more addresses than the table holds, then one address
    // a minute later: the failures are forgotten and the table is left with that one.
    const std::size_t many = LoginThrottle::maxAddresses + 100;
    for (std::size_t i = 0; i < many; ++i) {
        const std::string address = "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                                    std::to_string(i & 255);
        ASSERT_TRUE(throttle.admit(address).admitted);
        throttle.finish(address, false);
        ASSERT_LE(throttle.addresses(), LoginThrottle::maxAddresses);
    }
    moveTo(60000);
    EXPECT_TRUE(throttle.admit("10.255.0.1").admitted);
    EXPECT_EQ(1u, throttle.addresses());
}

} // namespace
