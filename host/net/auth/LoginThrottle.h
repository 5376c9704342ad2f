#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantor {
namespace common {

// Slows the password guesses of one peer address. An address may have freeChecks
// checks that failed or are still running; past that it gets one check at a time, at
// most one a second (checkInterval after its last failure), and the other log-ins are
// refused without a check. The address's failures are forgotten a minute after its last
// one (failureMemory) and at once when a check of it succeeds. Nothing is kept per user
// name, so that nobody can lock an account out.
//
// It also gives each admitted check its place in the line of checks: its priority
// (Admission::recent: the lower, the earlier) and the time it queued since
// (Admission::queuedSince; among equal priorities the earlier first). Several users may
// share an address (the people of an office behind one NAT address, the hosts of one
// IPv6 /64), so each log-in answers only for itself. A client is told apart by its full
// address and port (Client: one connection, or one client of a NAT address, keeps its
// port). A log-in turned away because the line was full (withdraw()) leaves a refusal
// with the place it had; a client keeps one refusal, with the earliest place it had:
// - A refusal answered on a connection that stays open (Client::connection) is kept for
//   its client alone while that connection is open: the client comes back for it on
//   the connection. A refusal on a connection that closes, or has closed since (or of an
//   unknown client), may also be taken by the address's other log-ins: its client comes
//   back from another port.
// - A later log-in that comes at least lineRetryAfter (the Retry-After of the refusal)
//   after a refusal takes its place, which is then used up: its own client's refusal
//   when there is one, else the oldest refusal its address's other log-ins may take.
// - A log-in of the client of a refusal less than lineRetryAfter old is that client back
//   before its Retry-After: it queues as a newcomer (since now) and behind by one more
//   than the client's early returns before it in a row (Admission::earlyReturns), and
//   uses that refusal up. So a client that asks again at once, on its connection, goes
//   behind those that do not.
// - Any other log-in queues as a newcomer: since now, its priority the address's
//   failures. No log-in is put behind for another's refusal, nor for the address's other
//   checks running or waiting.
// What users of one address still share is its failures (and its free checks), and the
// refusals of those that come back on new connections. A refusal is kept for
// placeMemory (the Retry-After and the way back); an address keeps maxRefusals of them
// at most. Past that one goes (its client comes back a newcomer, its early returns
// forgotten): the one with the latest place among those whose connections have closed,
// else the one with the latest place. So the users who waited longest keep their
// places, and a client that asks on a new connection each time, and closes it, however
// often, takes no place from a client that waits on its connection. Log-ins turned away
// cost no free check.
//
// The table is an ordered map (no hash a peer's addresses could make collide). It holds
// the addresses with a check running, failures in the last minute, a refusal reported in
// the last reportInterval or a log-in turned away in the last placeMemory, at most
// maxAddresses of them. The others are dropped as log-ins are asked for, in the order
// they may be forgotten, through an ordered index of when that is (no scan of the
// table). When the table is full and none may be forgotten yet, a new address takes the
// room of the address without a running check whose entry changed longest ago (a second
// ordered index): so under a flood of new addresses an address keeps its places while
// the table holds the addresses seen since it was turned away, and an attacker with that
// many addresses gets its free checks again, as it has with new addresses (the gate of
// the checks still bounds their cost).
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
    // address that comes sooner after that refusal does not take its place.
    static constexpr std::chrono::seconds lineRetryAfter{1};
    // How long a log-in turned away keeps its place in the line: the Retry-After and the
    // way back.
    static constexpr std::chrono::seconds placeMemory{3};
    static constexpr std::size_t maxAddresses = 16384;
    // Log-ins turned away whose places an address keeps at most (past that, the latest
    // place goes, of the refusals whose connections have closed first).
    static constexpr std::size_t maxRefusals = 16;
    // Early returns in a row counted per client at most.
    static constexpr int maxEarlyReturns = 1 << 20;

    // The client that asks for a log-in: its full address and port (0: unknown, then it
    // is nobody's client), and its connection when that stays open after the answer
    // (expired once the connection is closed; empty when it closes after the answer).
    struct Client {
        std::string address;
        int port = 0;
        std::weak_ptr<const void> connection;
    };

    struct Admission {
        bool admitted = false;
        // When admitted: its priority in the line of password checks (the lowest first): the
        // address's failures, and the client's early returns in a row, this one included.
        int recent = 0;
        // When admitted: how many times in a row the client came back before its
        // Retry-After, this log-in included (0: it is no early return).
        int earlyReturns = 0;
        // When admitted: when the check queued, for its place among equal priorities (the
        // earliest first): the place of the refusal it came back for, else now.
        Clock::time_point queuedSince;
        // When refused: in how many seconds (at least 1) a check may be admitted, and
        // whether this refusal is worth a log line (the address's first, then at most one
        // each reportInterval).
        int retryAfterSeconds = 0;
        bool report = false;
    };

    // clock: the time now (tests pass their own).
    explicit LoginThrottle(std::function<Clock::time_point()> clock = &Clock::now);

    // Asked before a password check of a log-in of the client, from the address (its peer
    // key: the bound of what the client's address holds). An admitted check counts as
    // running until finish() or withdraw() is called for it.
    Admission admit(std::string const& address, Client const& client);
    // The same for a log-in of no known client.
    Admission admit(std::string const& address);
    // A check admitted for the address has ended: the password was right or not.
    void finish(std::string const& address, bool succeeded);
    // A check admitted for the address and client did not run (the line of checks was
    // full): it no longer counts as running, and no failure is counted; it leaves a
    // refusal with its place (the admission's, or the client's earlier refusal's when
    // that was earlier) and early returns (the admission's), for the log-in that comes
    // back for it.
    void withdraw(std::string const& address, Client const& client, Admission const& admission);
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

    // A log-in turned away at a time: the place it had in the line, its client (none when
    // the port is unknown) and the client's connection (kept for the client alone while
    // that is open), and its early returns in a row.
    struct Refusal {
        Clock::time_point at;
        Clock::time_point place;
        std::string address;
        int port = 0;
        std::weak_ptr<const void> connection;
        int earlyReturns = 0;
        bool keptForItsClient() const { return !connection.expired(); }
    };

    struct Entry {
        int failures = 0;
        int running = 0;
        Clock::time_point lastFailure;
        // The log-ins turned away within placeMemory, the oldest first.
        std::vector<Refusal> refusals;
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
    // Whether the refusal is the client's.
    static bool isOf(Refusal const& refusal, Client const& client);
    // Drops the refusals placeMemory old or older.
    static void dropOldRefusals(Entry& entry, Clock::time_point now);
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
