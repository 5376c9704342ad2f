#pragma once

#include "host/net/server/BodyBudget.h"
#include "host/net/server/ConnectionReader.h"
#include "host/net/server/GrowingThreadPool.h"
#include "host/net/server/PeerConnectionCounter.h"
#include "host/net/server/RequestThreads.h"

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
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
// loop over non-blocking sockets that accepts, watches each connection for what its
// reader (ConnectionReader) waits for, keeps the deadlines, gives the connections
// their turns in rounds (each reads a share per round), and hands connections to the
// threads beside it: TLS handshake steps to a few handshake threads, whole requests to
// the request threads (RequestThreads), which hand them back with what of their
// answers the socket did not take at once, for the loop to write.
//
// Bodies are held in memory within a budget (BodyBudget) counted by what arrived.
// Accepting pauses while many handshakes wait for a handshake thread: new connections
// then wait in the kernel's queue, and a flood of handshakes slows its sender.
class ConnectionLoop
{
public:
    using After = ConnectionReader::After;
    using Handler = RequestThreads::Handler;

    struct Settings {
        ConnectionReader::Settings reader;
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
    // Stops accepting and closes the connections that wait for their peers; requests
    // being served (and those waiting for a thread) are answered, their answers
    // written as far as the socket takes them at once, and closed. Returns when
    // everything is closed, whatever the peers do.
    void stop();

    int openConnections() const { return open_.load(); }
    // Bytes of requests held in memory now, as the body budget counts them.
    std::uint64_t heldRequestBytes() const { return budget_.held(); }

private:
    using Clock = ConnectionReader::Clock;
    using Next = ConnectionReader::Next;
    using Phase = ConnectionReader::Phase;

    struct Entry {
        std::unique_ptr<ConnectionReader> reader;
        bool counted = false; // in the per-address count
        std::uint32_t events = 0;
        bool registered = false;
        Clock::time_point timer;
        bool timed = false;
        // The round of its last turn and what it may still read in it.
        std::uint64_t round = 0;
        std::size_t share = 0;
        bool queued = false; // for the next round
        // With a handshake or request thread: the loop does not touch its reader.
        bool away = false;
    };
    // A connection handed back by a handshake or request thread.
    struct Returned {
        std::uint64_t id;
        bool handshake;
        ConnectionReader::Io io; // a handshake step's outcome
    };

    void run();
    void acceptAll();
    void updateAccepting();
    void takeReturned();
    void onEvent(Entry& entry, std::uint32_t events);
    // The connection's share of this round.
    std::size_t& shareOf(Entry& entry);
    void advance(Entry& entry);
    // Does what the reader needs next.
    void apply(Entry& entry, Next next);
    void admitWaiting();
    // Whether the body with the way past the budget still arrives.
    void checkWay();
    void handOverHandshake(Entry& entry);
    void giveBack(Returned const& returned);
    void watch(Entry& entry, std::uint32_t events);
    void stopWatching(Entry& entry);
    void schedule(Entry& entry);
    void expire(Clock::time_point now);
    void close(Entry& entry);
    // Stopping: closes what waits for its peer; whether connections are still with a
    // thread.
    bool closeForStop();
    void wake();
    Entry* find(std::uint64_t id);

    const int listening_;
    SSL_CTX* const tls_;
    const Settings settings_;
    int epoll_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::thread::id> loopThread_{};
    std::atomic<int> open_{0};
    RequestThreads requests_;
    // The TLS handshakes' computing (a signature takes about a millisecond) runs beside
    // the loop, on a few threads, so that a burst of new connections delays nobody's
    // request for long.
    GrowingThreadPool handshakes_;
    const std::size_t handshakeThreads_;
    PeerConnectionCounter peers_;

    // The loop thread's own.
    BodyBudget budget_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::set<std::pair<Clock::time_point, std::uint64_t>> timers_;
    std::vector<std::uint64_t> ready_;
    std::uint64_t nextId_ = 2;
    std::uint64_t round_ = 0;
    std::size_t handshaking_ = 0; // handed to the handshake threads
    bool accepting_ = true;
    bool handshakesFull_ = false;
    bool admitAgain_ = false; // the budget's line is looked at in the next round at once
    Clock::time_point acceptAgain_;

    // Connections handed back by the threads.
    std::mutex returnedMutex_;
    std::vector<Returned> returned_;
};

} // namespace server
} // namespace vantor
