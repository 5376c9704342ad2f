#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vantor {
namespace common {

// Slows the password guesses of one peer address. An address may have freeChecks
// checks that failed or are still running; past that it gets one check at a time, at
// most one a second (checkInterval after its last failure), and the other log-ins are
// refused without a check. The address's failures are forgotten a minute after its last
// one (failureMemory) and at once when a check of it succeeds. Nothing is kept per user
// name, so that nobody can lock an account out.
//
// It also gives each admitted check its place in the line of checks (Admission::recent):
// the address's failures and running checks, and its log-ins turned away because the
// line was full (withdraw()), so that an address that keeps asking while it is turned
// away goes behind one that asks now and then. Those turned away cost no free check, and
// are forgotten as failures are.
//
// The table is an ordered map (no hash a peer's addresses could make collide). It holds
// the addresses with failures or log-ins turned away in the last minute or a check
// running, at most maxAddresses of them: addresses whose failures are forgotten are dropped at most once a
// failureMemory, and when the table is full and that frees no room, every address
// without a running check is dropped (an attacker with that many addresses gets its
// free checks again, as it has with new addresses; the gate of the checks still bounds
// their cost).
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int freeChecks = 5;
    static constexpr std::chrono::seconds checkInterval{1};
    static constexpr std::chrono::seconds failureMemory{60};
    // A refused address is reported again only after this long.
    static constexpr std::chrono::seconds reportInterval{60};
    static constexpr std::size_t maxAddresses = 16384;
    // Log-ins turned away counted per address at most.
    static constexpr int maxTurnedAway = 1 << 20;

    struct Admission {
        bool admitted = false;
        // When admitted: the address's failures and running checks before this one (what
        // is compared with freeChecks) and its recent log-ins turned away. The line of
        // password checks serves the lowest first.
        int recent = 0;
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
    // longer counts as running, and no failure is counted; it counts as turned away.
    void withdraw(std::string const& address);
    // How many addresses the table holds.
    std::size_t addresses() const;

private:
    struct Entry {
        int failures = 0;
        int running = 0;
        Clock::time_point lastFailure;
        int turnedAway = 0;
        Clock::time_point lastTurnedAway;
        Clock::time_point nextCheck;
        bool reported = false;
        Clock::time_point lastReport;
    };

    // The entry of the address with one check fewer running; null when none runs.
    Entry* endCheck(std::string const& address);
    bool forgettable(Entry const& entry, Clock::time_point now) const;
    void prune(Clock::time_point now);

    const std::function<Clock::time_point()> clock_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    Clock::time_point lastPrune_;
    bool pruned_ = false;
};

} // namespace common
} // namespace vantor
