#pragma once

#include "host/net/server/ChunkedBodyScanner.h"
#include "host/net/server/GrowingThreadPool.h"
#include "host/net/server/PeerConnectionCounter.h"
#include "host/net/server/RequestFraming.h"
#include "host/net/server/ServerConnection.h"

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantor {
namespace server {

// The server's connections while it waits for their peers, on one thread: an epoll
// loop over non-blocking sockets that accepts, runs the TLS handshakes, reads request
// heads and bodies within their deadlines and sizes, keeps idle connections, refuses
// connections over their address's cap, writes its own refusals and reads what
// follows a refusal before it closes. A request goes to a request thread only once
// its head and body have arrived; after its answer the connection comes back (a small
// next request that arrives within a millisecond is served on the same thread).
//
// Bodies are held in memory within a budget across all connections: a body is read
// only once its room is set aside (its length, or the largest body a connection may
// send when the length is not known); one that does not fit waits unread, its
// deadlines paused, until earlier requests are answered. The first body in line always
// fits.
//
// The TLS handshakes' steps run on a few threads of their own (the loop hands a
// connection over when the peer's handshake message has arrived and takes it back
// after the step), so that a burst of handshakes shares the processors and does not
// hold up the loop.
class ConnectionLoop
{
public:
    // What follows an answered request: the next request, reading what is left of
    // this one before the close, or the close.
    enum class After { Keep, Linger, Close };
    // Serves the request in the connection's buffer (on a request thread).
    using Handler = std::function<After(ServerConnection&)>;

    struct Settings {
        ServerConnection::Limits limits;
        std::uint64_t maxBodyBytes = 16 * 1024 * 1024;
        std::uint64_t bodyBudget = 256 * 1024 * 1024;
        int connectionsPerPeer = 0;
        std::size_t requestThreads = 128;
    };

    // Takes over the listening socket; tls null: plain HTTP.
    ConnectionLoop(int listeningSocket, SSL_CTX* tls, Settings const& settings, Handler handler);
    ~ConnectionLoop();

    ConnectionLoop(ConnectionLoop const&) = delete;
    ConnectionLoop& operator=(ConnectionLoop const&) = delete;

    // Starts the loop's thread; false with a reason when it cannot.
    bool start(std::string* error);
    // Stops accepting, closes the connections that wait for their peers, lets the
    // requests being served finish (their answers are written to their end) and
    // closes their connections. Returns when everything is closed.
    void stop();

    int openConnections() const { return open_.load(); }

private:
    using Clock = ServerConnection::Clock;
    // Handshaking and Request: a thread of a pool has the connection; the loop does not
    // touch it until it comes back.
    enum class Phase { Handshake, Handshaking, Head, Body, Budget, Request, Refusing, Linger };

    struct Returned {
        std::uint64_t id;
        After after;        // of a request
        bool handshake;     // a step of the TLS handshake, with its outcome
        ServerConnection::Io io;
    };

    struct Held {
        std::uint64_t id = 0;
        std::unique_ptr<ServerConnection> connection;
        Phase phase = Phase::Handshake;
        std::string peer;
        bool counted = false;  // in the per-address count
        bool overCap = false;
        std::uint32_t events = 0;
        bool registered = false;
        Clock::time_point accepted;
        Clock::time_point since;     // the phase began (for a kept connection's head: idle since)
        Clock::time_point headStart; // the head's deadline counts from here
        Clock::time_point lastByte;
        bool firstRequest = true;
        bool headStarted = false;
        std::size_t searched = 0;
        std::size_t headBytes = 0;
        RequestFraming framing;
        ChunkedBodyScanner chunks;
        std::size_t scanned = 0; // body bytes the chunk scanner has seen
        std::uint64_t reserved = 0;
        long long lingerLeft = -1;
        std::size_t lingered = 0;
        Clock::time_point timer;
        bool timed = false;
    };

    void run();
    void acceptAll();
    void takeReturned();
    void onEvent(std::uint64_t id, std::uint32_t events);
    // Carries the connection on as far as it goes without waiting.
    void advance(Held& held);
    bool advanceHead(Held& held, std::size_t& budget);
    bool advanceBody(Held& held, std::size_t& budget);
    bool advanceLinger(Held& held, std::size_t& budget);
    enum class Keep { Buffer, Drop };
    // Reads up to wanted bytes within the round's budget, into the connection's buffer
    // or dropped; false (the connection queued for the next round) when the budget is
    // used up.
    bool receive(Held& held, std::size_t wanted, std::size_t& budget, ServerConnection::Io* io, std::size_t* got,
                 Keep keep = Keep::Buffer);
    void startHead(Held& held);
    void startBody(Held& held);
    void startLinger(Held& held, long long left);
    void refuse(Held& held, int status, std::string const& text, std::string const& extraHeaders = std::string());
    void dispatch(Held& held);
    void handOverHandshake(Held& held);
    void handBack(Returned const& returned);
    void stopWatching(Held& held);
    void close(Held& held);
    // On a request thread, after an answer on a kept connection: whether the next
    // request arrives at once, whole and small (then begun on the connection).
    bool nextRequestArrived(ServerConnection& connection) const;
    void watch(Held& held, std::uint32_t events);
    void watchFor(Held& held, ServerConnection::Io io);
    Clock::time_point deadline(Held const& held) const;
    void schedule(Held& held);
    void expire(Clock::time_point now);
    void onDeadline(Held& held);
    bool reserve(Held& held);
    void release(Held& held);
    void admitWaiting();
    void wake();
    Held* find(std::uint64_t id);

    const int listening_;
    SSL_CTX* const tls_;
    const Settings settings_;
    const Handler handler_;
    int epoll_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0};
    GrowingThreadPool pool_;
    // The TLS handshakes' computing (a signature takes about a millisecond) runs beside
    // the loop, on a few threads, so that a burst of new connections delays nobody's
    // request for long.
    GrowingThreadPool handshakes_;
    PeerConnectionCounter peers_;

    // The loop thread's own.
    std::unordered_map<std::uint64_t, std::unique_ptr<Held>> held_;
    std::set<std::pair<Clock::time_point, std::uint64_t>> timers_;
    std::deque<std::uint64_t> budgetLine_;
    std::vector<std::uint64_t> ready_;
    std::uint64_t nextId_ = 2;
    std::uint64_t reserved_ = 0;
    bool accepting_ = true;
    Clock::time_point acceptAgain_;

    // Requests answered, handed back by request threads.
    std::mutex returnedMutex_;
    std::vector<Returned> returned_;
};

} // namespace server
} // namespace vantor
