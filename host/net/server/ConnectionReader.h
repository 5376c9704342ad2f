#pragma once

#include "host/net/server/ChunkedBodyScanner.h"
#include "host/net/server/RequestFraming.h"
#include "host/net/server/ServerConnection.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vantor {
namespace server {

class BodyBudget;

// One connection's way through the server, phase by phase: the TLS handshake, a
// request's head and body, the answer's writing, a refusal of the server's own and
// the reading of what follows it before the close. Nothing in it waits: each step
// goes as far as the peer allows and says what the connection waits for next.
//
// The event loop drives it while the server waits for the peer; a request thread has
// it while a whole request is served (and may then begin the connection's next
// request); one side at a time.
class ConnectionReader
{
public:
    using Clock = ServerConnection::Clock;
    using Io = ServerConnection::Io;

    enum class Phase {
        Handshake, // waits for the peer's next handshake message
        Handshaking, // a handshake step is computed beside the loop
        Head,
        Body,
        Room,      // the body waits, unread, for room in the budget
        Request,   // a whole request, served on a request thread
        Answer,    // the answer is written
        Refusing,  // a refusal of the server's own is written
        Linger,    // what follows a refused request is read and dropped
        Closed
    };
    // What follows an answered request: the next request, reading what is left of
    // this one before the close, or the close.
    enum class After { Keep, Linger, Close };
    // What the connection needs next.
    enum class Next {
        Wait,      // the socket's events() until deadline()
        Handshake, // a handshake step on a handshake thread
        Dispatch,  // the request on a request thread
        Room,      // room in the budget (the loop watches for the peer's close only)
        Later,     // the round's share of reading is used up: on in the next round
        Close
    };
    // What the parse of the buffered bytes found.
    enum class Parsed { More, Whole, Refused };

    struct Limits {
        std::size_t maxHeadBytes = 24 * 1024;
        std::size_t maxBodyWireBytes = 32 * 1024 * 1024;
        std::chrono::milliseconds headerTimeout{10000};
        std::chrono::milliseconds bodyTimeout{60000};
        std::chrono::milliseconds readTimeout{10000};
        std::chrono::milliseconds writeTimeout{10000};
        std::chrono::milliseconds idleTimeout{5000};
        // Reading what follows a refused request before the close: for this long at
        // most, ending when nothing arrives for lingerIdle, and never more than
        // maxLingerBytes.
        std::chrono::milliseconds lingerTimeout{30000};
        std::chrono::milliseconds lingerIdle{5000};
        std::size_t maxLingerBytes = 64 * 1024 * 1024;
        // A connection over its address's cap: its handshake and head, and then the
        // reading after its refusal, each within this.
        std::chrono::milliseconds overCapTimeout{2000};
    };

    struct Settings {
        Limits limits;
        std::uint64_t maxBodyBytes = 16 * 1024 * 1024;
    };

    // overCap: the connection is over its address's cap (refused once it sent
    // something, within the short deadlines).
    ConnectionReader(std::unique_ptr<ServerConnection> connection, std::uint64_t id, Settings const& settings,
                     BodyBudget* budget, bool overCap);

    std::uint64_t id() const { return id_; }
    ServerConnection& connection() { return *connection_; }
    std::string const& peer() const { return connection_->peer(); }
    Phase phase() const { return phase_; }
    bool overCap() const { return overCap_; }

    // ---- The loop's side (the budget is the loop's).

    // Goes on as far as the peer allows, reading at most `share` more bytes.
    Next advance(std::size_t& share);
    // The events to watch while waiting (EPOLLIN/EPOLLOUT/EPOLLRDHUP).
    std::uint32_t events() const;
    // When the phase's time is up (max: never).
    Clock::time_point deadline() const;
    // The deadline has passed (what follows may read within share).
    Next onDeadline(std::size_t& share);
    // A handshake step came back with its outcome.
    Next handshakeStepped(Io io, std::size_t& share);
    // The budget made room for the body that waited.
    Next resume(std::size_t& share);
    // The peer ended its side while the body waited for room: false when it stays in
    // line (what it sent may hold the rest of its body).
    bool peerClosedInLine();
    // Bytes arrived while the body waits for room.
    void bytesInLine();
    // The body is ended as too slow (the handler answers 408).
    Next endBody();
    // Gives back the room its bytes took (its request was answered or the connection
    // closes).
    void releaseRoom();
    // Stopping: an answer being written gets what the socket takes now; one cut short
    // ends without the TLS close, as broken.
    void finalWrite();

    // ---- A handshake thread's side.

    // A step of the TLS handshake, none after its deadline.
    Io stepHandshake();

    // ---- A request thread's side.

    // The request was served: its answer (queued on the connection) is to be written,
    // then `after` follows.
    void answered(After after);
    // Writes what the socket takes now of the answer; true when it is written whole
    // (and the phase moved on).
    bool writeAnswer();
    // For a thread that served a request on a kept connection whose answer is
    // written: whether the connection's next request has arrived whole within wait
    // and is at most maxBytes (then it is begun: Request).
    bool nextRequestArrived(std::chrono::milliseconds wait, std::size_t maxBytes);

    // ---- Either side: the one check of what has arrived.

    // Goes through the buffered bytes of the request (head, then body): Whole when the
    // request can be served, Refused when the server refuses it itself (Refusing).
    Parsed parse();

private:
    void startHead();
    void startBody();
    void startLinger(long long left);
    void refuse(int status, std::string const& text, std::string const& extraHeaders = std::string());
    Parsed parseHead();
    Parsed parseBody();
    Next readHead(std::size_t& share);
    Next readBody(std::size_t& share);
    Next linger(std::size_t& share);
    Next write();
    // What the answer was followed by, once it is written.
    void afterAnswer();
    // The body's bytes in the input (its head excluded).
    std::size_t bodyBytes() const;
    // Holds the received bytes in the budget.
    void holdRoom();
    // How much of the body to read next that the budget allows now (0: none).
    std::size_t bodyRoom();
    // Of a body of a known length, what is still to arrive (max: not known).
    std::uint64_t bodyLeft() const;
    // Whether unread bytes waiting may hold the rest of the body (reading them ends it).
    bool bodyMayBeWhole(std::size_t unread) const;
    // Whether bytes of the body wait unread for the budget: a read's piece, or the rest.
    bool bytesWaitInLine() const;
    // Reads up to wanted into the input (or dropped); false when the share is used up.
    bool receive(std::size_t wanted, std::size_t& share, Io* io, std::size_t* got, bool keep = true);
    // Waits for the socket (WantRead, WantWrite); the connection's end or failure closes.
    Next waitFor(Io io);
    // The request is whole (or ends here): to a request thread, its body held.
    Next handOn();
    // Bytes of a head arrived: its deadline counts from the first of them.
    void headBytesArrived();

    std::unique_ptr<ServerConnection> connection_;
    const std::uint64_t id_;
    Settings const& settings_;
    BodyBudget* const budget_;
    const bool overCap_;
    Phase phase_ = Phase::Handshake;
    After after_ = After::Close;
    Io waitingFor_ = Io::WantRead;
    const Clock::time_point accepted_;
    Clock::time_point since_;     // the phase began (for a kept connection's head: idle since)
    Clock::time_point headStart_; // the head's deadline counts from here
    Clock::time_point lastByte_;
    Clock::time_point lastWrite_; // of the answer, when the peer last took some of it
    std::size_t answerBytes_ = 0;
    bool firstRequest_ = true;
    bool headStarted_ = false;
    bool closeSeen_ = false;      // the peer closed while the body waited in line
    bool large_ = false;          // the body is a large one (for the budget)
    std::size_t wanted_ = 0;  // what the body last asked room for
    long long restLeft_ = -1; // of an answered request not followed by another: still to come
    std::size_t searched_ = 0;
    std::size_t headBytes_ = 0;
    RequestFraming framing_;
    ChunkedBodyScanner chunks_;
    std::size_t scanned_ = 0; // body bytes the chunk scanner has seen
    long long lingerLeft_ = -1;
    std::size_t lingered_ = 0;
};

} // namespace server
} // namespace vantor
