#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantor {
namespace server {

// The memory the server's requests may hold across all connections, counted by the
// bytes that have arrived and are held until their request is answered (never by what
// a head announces). Before each read of a body a connection asks for room; when there
// is none it waits in line, unread, and goes on once room is made. What a connection
// reads of a head is counted without asking (a head is bounded by its limit).
//
// The rules, so that no address can hold other addresses' requests in line:
// - A body known to be large (announced over 64 KiB, or past 64 KiB however sent)
//   counts against three quarters of the budget from its first byte. The last quarter
//   is kept for small bodies, and no address holds more than half of that quarter in
//   small bodies: whatever one address holds, another address's small body is read at
//   once.
// - While a connection of another address waits in line, an address that holds half of
//   the budget or more gets no more room.
// - When the line does not move, one connection at a time may read past the budget to
//   the end of its body, so that bodies waiting for each other always finish: first one
//   whose bytes wait unread (its body whole, or a read's piece of it) within its
//   address's share, the one with the least left to read, then the first within its
//   share, then one whose bytes wait, then the first. It keeps that way only while its
//   bytes arrive (checkWay()).
//
// Connections are known by an id. The event loop uses it; a request thread that reads
// a kept connection's next request counts what it reads, and one that answers a
// request gives its room back (calls are locked; roomMade tells the loop, from another
// thread, that room or the way was freed while connections wait).
class BodyBudget
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint64_t smallBody = 64 * 1024;
    // The way past the budget is kept while the body arrives at wayBytesPerSecond or
    // more, measured over each wayWindow (the first is longer by the connection's round
    // trip, at most wayRoundTrip: its client sends again only once it hears that its
    // bytes are read). Below that it is given back, and the body keeps what it took past
    // the budget, while what bodies that gave it back took stays within overdraft();
    // beyond that, the body keeps the way while it arrives at the rate over each
    // wayStall, and then ends; it ends at its first window below the rate when a
    // connection whose bytes wait is in line.
    // While a connection whose bytes wait is in line, the holder is also looked at every
    // two round trips and wayLook: when nothing arrived since the last look, it gives the
    // way back if it may (a client that is sending is given it again soon: its bytes
    // wait), so that bodies whose bytes are here do not wait behind many that send a byte
    // now and then; one that may not is judged by its window.
    static constexpr std::chrono::milliseconds wayWindow{250};
    static constexpr std::chrono::milliseconds wayLook{5};
    static constexpr std::chrono::milliseconds wayRoundTrip{1000};
    static constexpr std::chrono::milliseconds wayStall{2000};
    static constexpr std::uint64_t wayBytesPerSecond = 1024;

    // What checkWay() found of the connection with the way past the budget.
    enum class Way {
        Kept,      // (or nobody has it)
        GivenBack, // too slow, it gives the way back: it reads within the budget again
        TooSlow    // stalled, with no room left to give it back: its body is to end (408)
    };

    // roomMade: called when a thread other than the one that admits frees room or the
    // way past the budget while connections wait (may be empty).
    explicit BodyBudget(std::uint64_t total, std::function<void()> roomMade = {});

    std::uint64_t total() const { return total_; }
    // What bodies that gave the way back may hold past the budget: a sixteenth of it.
    std::uint64_t overdraft() const { return total_ / 16; }
    // Bytes held by all connections, and by one address.
    std::uint64_t held() const;
    std::uint64_t heldBy(std::string const& address) const;

    // How many more bytes (at most wanted) the connection may read now of its body
    // (large: a large body's); 0: none, it waits in line (wait()).
    std::uint64_t room(std::uint64_t id, std::string const& address, std::uint64_t wanted, bool large) const;
    // The connection holds this many bytes now (they arrived, and may pass the budget
    // as a head's do); large: they belong to a large body.
    void hold(std::uint64_t id, std::string const& address, std::uint64_t bytes, bool large);
    // Its body arrived whole (or ended): the way past the budget, if it has it, is no
    // longer checked for arriving bytes; it is given back on release().
    void arrived(std::uint64_t id);
    // Its request was answered or the connection closed: holds nothing, leaves the line.
    void release(std::uint64_t id);

    // Joins the line at its end (once), wanting this many bytes when admitted, with this
    // much of its body left to read (max: not known).
    void wait(std::uint64_t id, std::string const& address, std::uint64_t wanted = smallBody,
              std::uint64_t rest = UINT64_MAX);
    // Whether bytes of the body of a connection in line wait unread (the rest of the body,
    // or a read's piece of it): such a body goes first past the budget.
    void bytesWaiting(std::uint64_t id, bool waiting);
    void leave(std::uint64_t id);
    bool isWaiting(std::uint64_t id) const;
    std::size_t waitingCount() const;
    // The connections of the line that may read now, as far as the room takes what they
    // want, in line order; they leave it. One pass over the line, and only when something
    // changed since the last. The way past the budget, when given, comes last; wayStarts()
    // tells how its body has arrived so far.
    std::vector<std::uint64_t> admit(Clock::time_point now);

    // The connection with the way past the budget (0: none).
    std::uint64_t wayHolder() const;
    // The connection just given the way: how many bytes of it had arrived (read or not:
    // only bytes beyond them show that its body still arrives), and its round trip.
    void wayStarts(std::uint64_t arrived, std::chrono::milliseconds roundTrip);
    // When checkWay() is due (max: not).
    Clock::time_point wayDeadline() const;
    // arrived: the holder's bytes that have arrived so far, counted as for wayStarts().
    Way checkWay(Clock::time_point now, std::uint64_t arrived);

private:
    struct Address {
        std::uint64_t bytes = 0;
        std::uint64_t small = 0; // of it, in small bodies and heads
        std::size_t waiting = 0;
        std::size_t connections = 0;
    };
    struct Connection {
        Address* address = nullptr;
        std::string const* addressName = nullptr;
        std::uint64_t bytes = 0;
        bool large = false;
        bool waiting = false;
        bool ready = false; // bytes of its body wait unread
        std::uint64_t wanted = smallBody;
        std::uint64_t rest = UINT64_MAX;
        std::list<std::uint64_t>::iterator place;
        std::uint64_t pastBudget = 0; // taken with the way, which it gave back
    };
    // Room given in one pass of admit() and not yet taken.
    struct Promised {
        std::uint64_t large = 0;
        std::uint64_t small = 0;
    };

    Connection& connection(std::uint64_t id, std::string const& address);
    // Counts the connection's bytes as this many, of a large body or not.
    void account(Connection& connection, std::uint64_t bytes, bool large);
    std::uint64_t roomLocked(std::uint64_t id, Address const* address, std::uint64_t wanted, bool large,
                             Promised const& promised) const;
    // Room or the way was freed: the line is looked at (and the loop told).
    void madeRoom();
    // What an address's small bytes count against the small bodies' room: at most its
    // share, so that one address's heads cannot take the others' room.
    std::uint64_t countedSmall(std::uint64_t small) const;
    bool othersWait(Address const& address) const;
    bool overShare(Address const& address) const;
    bool withinShare(Connection const& waiting) const;
    void leaveLocked(Connection& connection);
    void forget(std::uint64_t id);

    const std::uint64_t total_;
    const std::function<void()> roomMade_;
    const std::uint64_t largeLimit_;
    const std::uint64_t smallShare_;
    mutable std::mutex mutex_;
    std::uint64_t held_ = 0;
    std::uint64_t largeHeld_ = 0;
    std::uint64_t smallCounted_ = 0;
    std::unordered_map<std::uint64_t, Connection> connections_;
    std::map<std::string, Address> addresses_;
    std::list<std::uint64_t> line_;
    std::size_t readyWaiting_ = 0; // of the line, those whose bytes wait
    // Something changed that may let a connection in line read.
    bool changed_ = false;

    // What bodies that gave the way back took past the budget.
    std::uint64_t pastBudget_ = 0;
    // The connection reading past the budget (0: none): what it held when it was given
    // the way; the window being measured (its start, end, and what had arrived at its
    // start); and since when its arrival at the rate is measured for the stall.
    std::uint64_t way_ = 0;
    bool wayArrived_ = false;
    std::uint64_t wayStartBytes_ = 0;
    Clock::time_point wayWindowStart_;
    Clock::time_point wayWindowEnd_;
    std::uint64_t wayWindowArrived_ = 0;
    Clock::time_point wayPaceStart_;
    std::uint64_t wayPaceArrived_ = 0;
    // The looks while connections whose bytes wait are in line: the span between them,
    // the next, and what had arrived at the last.
    Clock::duration wayLookSpan_{};
    Clock::time_point wayLookAt_;
    std::uint64_t wayLookArrived_ = 0;
};

} // namespace server
} // namespace vantor
