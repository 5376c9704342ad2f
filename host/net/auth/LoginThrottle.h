#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace vantor {
namespace common {

// Slows the password guesses of one peer address. An address may have freeChecks
// checks that failed or are still running; past that it gets one check at a time, at
// most one a second (checkInterval after its last failure), and the other log-ins are
// refused without a check. The address's failures are forgotten a minute after its last
// one (failureMemory) and at once when a check of it succeeds. Nothing is kept per user
// name, so that nobody can lock an account out.
//
// It also gives each admitted check its place in the line of checks. Its priority
// (Admission::recent) is the address's failures and running checks, and its log-ins that
// came back early: admitted less than lineRetryAfter (the Retry-After of the refusal)
// after a log-in of the address was turned away because the line was full (withdraw()).
// So an address that asks again at once goes behind the others, and one that waits as
// told is not put back. Log-ins turned away cost no free check; those that came back early
// are forgotten a minute after the last one (failureMemory) and at once when a check of
// the address succeeds. Among equal priorities the line goes by when a check queued
// (Admission::queuedSince): an address whose log-in was turned away keeps the place of
// its earliest turned-away log-in until placeMemory after its last log-in turned away,
// so that later arrivals do not overtake it while it waits its Retry-After; when a check
// of the address ends (finish()), it gives its place up.
//
// The table is an ordered map (no hash a peer's addresses could make collide). It holds
// the addresses with a check running, failures or log-ins that came back early in the
// last minute, a refusal reported in the last reportInterval or a log-in turned away in the
// last placeMemory, at most maxAddresses of them. The others are dropped as log-ins are
// asked for, in the order they may be forgotten, through an ordered index of when that
// is (no scan of the table). When the table is full and none may be forgotten yet, a new
// address takes the room of the address without a running check whose entry changed
// longest ago (a second ordered index): so under a flood of new addresses an address
// keeps its place while the table holds the addresses seen since it was turned away,
// and an attacker with that many addresses gets its free checks again, as it has with
// new addresses (the gate of the checks still bounds their cost).
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int freeChecks = 5;
    static constexpr std::chrono::seconds checkInterval{1};
    static constexpr std::chrono::seconds failureMemory{60};
    // A refused address is reported again only after this long.
    static constexpr std::chrono::seconds reportInterval{60};
    // The Retry-After of a log-in turned away because the line was full: a log-in of the
    // address admitted sooner after that came back early.
    static constexpr std::chrono::seconds lineRetryAfter{1};
    // How long after its last log-in turned away an address keeps its place in the line:
    // the Retry-After and the way back.
    static constexpr std::chrono::seconds placeMemory{3};
    static constexpr std::size_t maxAddresses = 16384;
    // Log-ins that came back early counted per address at most.
    static constexpr int maxEarlyReturns = 1 << 20;

    struct Admission {
        bool admitted = false;
        // When admitted: the address's failures and running checks before this one (what
        // is compared with freeChecks) and its recent log-ins that came back early, this
        // one included. The line of password checks serves the lowest first.
        int recent = 0;
        // When admitted: when the check queued, for its place among equal priorities (the
        // earliest first): the place the address keeps, else now.
        Clock::time_point queuedSince;
        // When refused: in how many seconds (at least 1) a check may be admitted, and
        // whether this refusal is worth a log line (the address's first, then at most one
        // each reportInterval).
        int retryAfterSeconds = 0;
        bool report = false;
    };

    // clock: the time now (tests pass their own).
    explicit LoginThrottle(std::function<Clock::time_point()> clock = &Clock::now);

    // Asked before a password check of a log-in from the address. An admitted check
    // counts as running until finish() or withdraw() is called for it.
    Admission admit(std::string const& address);
    // A check admitted for the address has ended: the password was right or not.
    void finish(std::string const& address, bool succeeded);
    // A check admitted for the address did not run (the line of checks was full): it no
    // longer counts as running, and no failure is counted; it counts as turned away, and
    // the address keeps its place (queuedSince: the admission's).
    void withdraw(std::string const& address, Clock::time_point queuedSince);
    // How many addresses the table holds.
    std::size_t addresses() const;

private:
    // A time and an address (the table's own key, which stays put), by time, then address.
    using IndexKey = std::pair<Clock::time_point, std::string const*>;
    struct ByTime {
        bool operator()(IndexKey const& a, IndexKey const& b) const
        {
            return a.first != b.first ? a.first < b.first : *a.second < *b.second;
        }
    };
    using Index = std::set<IndexKey, ByTime>;

    struct Entry {
        int failures = 0;
        int running = 0;
        Clock::time_point lastFailure;
        int earlyReturns = 0;
        Clock::time_point lastEarlyReturn;
        bool turnedAway = false;
        Clock::time_point lastTurnedAway;
        // The place kept in the line, while placed and within placeMemory of lastTurnedAway.
        bool placed = false;
        Clock::time_point place;
        Clock::time_point nextCheck;
        bool reported = false;
        Clock::time_point lastReport;
        // In forgettable_ (by when it may be forgotten) and idle_ (by its last change)
        // while no check runs.
        bool indexed = false;
        Index::iterator inForgettable;
        Index::iterator inIdle;
    };
    using Entries = std::map<std::string, Entry>;

    // The entry of the address with one check fewer running; end() when none runs.
    Entries::iterator endCheck(std::string const& address);
    static Clock::time_point forgetAt(Entry const& entry);
    // Files the entry in the indexes anew after a change at now.
    void reindex(Entries::iterator it, Clock::time_point now);
    void unindex(Entries::iterator it);
    void forget(Entries::iterator it);
    void prune(Clock::time_point now);

    const std::function<Clock::time_point()> clock_;
    mutable std::mutex mutex_;
    Entries entries_;
    // The addresses without a running check, by when they may be forgotten and by their
    // entry's last change.
    Index forgettable_;
    Index idle_;
};

} // namespace common
} // namespace vantor
