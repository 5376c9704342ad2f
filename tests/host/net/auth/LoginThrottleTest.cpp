// The per-address slowing of password guesses, on a clock the test moves.
#include "host/net/auth/LoginThrottle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using vantor::common::LoginThrottle;

namespace {

// The connections that stay open, by client (address and port), as the server holds them.
std::map<std::pair<std::string, int>, std::shared_ptr<char>> openConnections;

// A client of 192.0.2.1 (or of another address) at the port, on a connection that stays
// open after its answers (until closeConnection()), or that closes after each.
LoginThrottle::Client stays(int port, const char* address = "192.0.2.1")
{
    auto& connection = openConnections[{address, port}];
    if (!connection)
        connection = std::make_shared<char>();
    return {address, port, connection};
}
LoginThrottle::Client closes(int port, const char* address = "192.0.2.1")
{
    return {address, port, {}};
}
void closeConnection(LoginThrottle::Client const& client)
{
    openConnections.erase({client.address, client.port});
}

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

// Log-ins turned away for a full line of checks cost no free check. A client that asks
// again at once from its port goes behind by one more each time; other clients of the
// address do not, and once it waits its Retry-After it is behind no more.
TEST_F(LoginThrottleTest, LogInsTurnedAwayCostNoFreeCheckAndOnlyAClientBackAtOnceGoesBehind)
{
    for (int i = 0; i < 20; ++i) {
        const auto admission = throttle.admit("10.0.0.1", stays(40000, "10.0.0.1"));
        ASSERT_TRUE(admission.admitted) << i;
        EXPECT_EQ(i, admission.recent) << i;
        EXPECT_EQ(i, admission.earlyReturns) << i;
        EXPECT_EQ(now, admission.queuedSince) << i;
        throttle.withdraw("10.0.0.1", stays(40000, "10.0.0.1"), admission);
        const auto other = throttle.admit("10.0.0.1", stays(40001 + i, "10.0.0.1"));
        EXPECT_EQ(0, other.recent) << "another client, " << i;
        throttle.finish("10.0.0.1", true);
    }
    EXPECT_EQ(0, throttle.admit("10.0.0.2").recent);
    throttle.finish("10.0.0.2", false);
    EXPECT_EQ(1, throttle.admit("10.0.0.2").recent) << "a failure puts its address behind";
    EXPECT_EQ(1, throttle.admit("10.0.0.2").recent) << "a check waiting does not";
    throttle.finish("10.0.0.2", false);
    throttle.finish("10.0.0.2", false);
    // Back after its Retry-After: its place, behind no more; and every free check is left
    // to the address turned away.
    moveTo(1000);
    const auto back = throttle.admit("10.0.0.1", stays(40000, "10.0.0.1"));
    EXPECT_EQ(0, back.recent);
    EXPECT_EQ(at(0), back.queuedSince);
    throttle.finish("10.0.0.1", false);
    EXPECT_EQ(LoginThrottle::freeChecks - 1, failUntilRefused("10.0.0.1"));
}

// The log-ins of one address (several users behind one NAT address, hosts of one IPv6
// /64, or one client with log-ins in flight), on a clock that stands at each step's time.
// Each step is a log-in of a client (its full address and port, on a connection that
// stays open or closes): admitted, with its priority and the place it queues since, then
// checked (and right), turned away by a full line, or left waiting to be turned away at a
// later step; or a client's connection closes. A log-in takes the place of a refusal at
// least a second old (the Retry-After): its own client's, else the oldest one whose
// connection has closed; one of the client of a younger refusal is that client back
// early, a newcomer behind; any other is a newcomer. A client keeps one refusal, with its
// earliest place; past the cap, the latest place goes, of closed connections first.
TEST_F(LoginThrottleTest, EachLogInOfAnAddressAnswersOnlyForItselfInTheLine)
{
    const int cap = static_cast<int>(LoginThrottle::maxRefusals);
    enum Outcome {
        Checked,
        TurnedAway,
        Waits,        // admitted; turned away at the client's next TurnedAwayNow step
        TurnedAwayNow, // no log-in: the client's earliest one that waits is turned away
        Closes         // no log-in: the client's connection closes
    };
    struct Step {
        int atMs;
        LoginThrottle::Client client;
        Outcome outcome;
        int recent;
        int sinceMs; // the place it queues since
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const char* host1 = "2001:db8:1:2::1";
    const char* host2 = "2001:db8:1:2::2";
    std::vector<Case> cases = {
        {"two users' refusals interleaved, each back after its Retry-After",
         {{0, closes(1), TurnedAway, 0, 0}, {400, closes(2), TurnedAway, 0, 400}, {1000, closes(1), TurnedAway, 0, 0},
          {1400, closes(2), TurnedAway, 0, 400}, {2000, closes(1), Checked, 0, 0}, {2400, closes(2), Checked, 0, 400},
          {2500, closes(1), Checked, 0, 2500}}},
        {"two users back after their Retry-After, the later one first",
         {{0, stays(1), TurnedAway, 0, 0}, {400, stays(2), TurnedAway, 0, 400}, {1400, stays(2), Checked, 0, 400},
          {1400, stays(1), Checked, 0, 0}}},
        {"a first log-in just after another user's refusal",
         {{0, stays(1), TurnedAway, 0, 0}, {100, closes(2), Checked, 0, 100}, {1000, stays(1), Checked, 0, 0}}},
        {"one user back early, one on time: the early one a newcomer behind, the other's place kept",
         {{0, stays(1), TurnedAway, 0, 0}, {200, stays(2), TurnedAway, 0, 200}, {500, stays(1), TurnedAway, 1, 500},
          {1200, stays(2), Checked, 0, 200}, {1500, stays(1), Checked, 0, 500}, {1500, stays(3), Checked, 0, 1500}}},
        {"a refusal on a connection that closes: another port of the address takes it after its Retry-After",
         {{0, closes(1), TurnedAway, 0, 0}, {999, closes(2), Checked, 0, 999}, {1000, closes(3), Checked, 0, 0},
          {1100, closes(4), Checked, 0, 1100}}},
        {"clients of unknown ports: back early, a newcomer, not behind",
         {{0, stays(0), TurnedAway, 0, 0}, {999, stays(0), Checked, 0, 999}, {1000, stays(0), Checked, 0, 0}}},
        {"a refusal on a connection that stays open is its client's alone",
         {{0, stays(1), TurnedAway, 0, 0}, {200, closes(2), TurnedAway, 0, 200}, {1000, closes(3), Checked, 0, 1000},
          {1200, closes(4), Checked, 0, 200}, {1300, closes(5), Checked, 0, 1300}, {1400, stays(1), Checked, 0, 0}}},
        {"a refusal kept for its client is shared once the client's connection closes",
         {{0, stays(11), TurnedAway, 0, 0}, {200, stays(12), TurnedAway, 0, 200}, {500, stays(11), Closes, 0, 0},
          {1300, closes(13), Checked, 0, 0}, {1300, closes(14), Checked, 0, 1300}, {1300, stays(12), Checked, 0, 200}}},
        {"a client turned away twice keeps one refusal, the earlier place",
         {{0, stays(1), Waits, 0, 0}, {500, stays(1), Waits, 0, 500}, {600, stays(1), TurnedAwayNow, 0, 0},
          {700, stays(1), TurnedAwayNow, 0, 0}, {1700, stays(1), Checked, 0, 0}, {1700, stays(1), Checked, 0, 1700}}},
        {"hosts of one /64 at the same port are two clients",
         {{0, stays(5, host1), TurnedAway, 0, 0}, {300, stays(5, host2), TurnedAway, 0, 300},
          {1000, stays(5, host1), Checked, 0, 0}, {1300, stays(5, host2), Checked, 0, 300},
          {1300, stays(6, host1), Checked, 0, 1300}}},
        {"back at the last moment of its place", {{0, stays(1), TurnedAway, 0, 0}, {2999, stays(1), Checked, 0, 0}}},
        {"back after its place is forgotten", {{0, stays(1), TurnedAway, 0, 0}, {3000, stays(1), Checked, 0, 3000}}},
        {"turned away each time it waits as told: the place stays until it is checked",
         {{0, stays(1), TurnedAway, 0, 0}, {1000, stays(1), TurnedAway, 0, 0}, {3500, stays(1), TurnedAway, 0, 0},
          {6000, stays(1), Checked, 0, 0}, {6000, stays(1), Checked, 0, 6000}}},
    };
    // A client that asks on a new connection each time, closed after each answer, turned
    // away more often than an address keeps refusals; then a user on a connection it
    // keeps, turned away: a refusal of a closed connection goes, the user's place stays.
    Case hammered{"a client asking on new connections, turned away again and again, and a user that waits", {}};
    for (int i = 0; i < cap + 4; ++i)
        hammered.steps.push_back({i, closes(200 + i), TurnedAway, 0, i});
    hammered.steps.push_back({100, stays(1), TurnedAway, 0, 100});
    hammered.steps.push_back({101, closes(300), TurnedAway, 0, 101});
    hammered.steps.push_back({1100, stays(1), Checked, 0, 100});
    hammered.steps.push_back({1100, closes(301), Checked, 0, 0});
    cases.push_back(hammered);
    // More users turned away than an address keeps refusals for, one each ms; the first
    // back on time once more and turned away again (its refusal the latest made, its
    // place the earliest). The latest places go: those who waited longest keep theirs.
    Case capped{"more users turned away than are remembered", {}};
    for (int i = 0; i < cap + 4; ++i)
        capped.steps.push_back({i, stays(100 + i), TurnedAway, 0, i});
    capped.steps.push_back({1000, stays(100), TurnedAway, 0, 0});
    capped.steps.push_back({1001, stays(99), TurnedAway, 0, 1001});
    for (int i = 0; i < cap + 4; ++i)
        capped.steps.push_back({2100, stays(100 + i), Checked, 0, i < cap ? i : 2100});
    capped.steps.push_back({2100, stays(99), Checked, 0, 2100});
    cases.push_back(capped);

    int base = 0;
    for (auto const& c : cases) {
        const std::string address = c.name;
        // The admissions that wait, with their clients, the earliest first.
        std::vector<std::pair<LoginThrottle::Client, LoginThrottle::Admission>> waiting;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            auto const& step = c.steps[i];
            moveTo(base + step.atMs);
            if (step.outcome == Closes) {
                closeConnection(step.client);
                continue;
            }
            if (step.outcome == TurnedAwayNow) {
                const auto it = std::find_if(waiting.begin(), waiting.end(), [&step](auto const& w) {
                    return w.first.address == step.client.address && w.first.port == step.client.port;
                });
                ASSERT_NE(waiting.end(), it) << c.name << ", step " << i;
                throttle.withdraw(address, it->first, it->second);
                waiting.erase(it);
                continue;
            }
            const auto admission = throttle.admit(address, step.client);
            ASSERT_TRUE(admission.admitted) << c.name << ", step " << i;
            EXPECT_EQ(step.recent, admission.recent) << c.name << ", step " << i;
            EXPECT_EQ(at(base + step.sinceMs), admission.queuedSince) << c.name << ", step " << i;
            if (step.outcome == TurnedAway)
                throttle.withdraw(address, step.client, admission);
            else if (step.outcome == Waits)
                waiting.emplace_back(step.client, admission);
            else
                throttle.finish(address, true);
        }
        ASSERT_TRUE(waiting.empty()) << c.name;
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
                flooded.withdraw(address, {}, admission);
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
            throttle.withdraw(address, {}, throttle.admit(address));
        }
    };
    floodFor(0, 2000000);
    ASSERT_EQ(LoginThrottle::maxAddresses, throttle.addresses());
    const auto waiting = throttle.admit("192.0.2.1");
    throttle.withdraw("192.0.2.1", {}, waiting);
    floodFor(2000000, 3000000);
    EXPECT_EQ(LoginThrottle::maxAddresses, throttle.addresses());
    const auto back = throttle.admit("192.0.2.1");
    EXPECT_EQ(0, back.recent);
    EXPECT_EQ(waiting.queuedSince, back.queuedSince);
}

} // namespace
