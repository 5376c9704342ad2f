#pragma once

#include "host/net/server/ConnectionReader.h"
#include "host/net/server/GrowingThreadPool.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace vantor {
namespace server {

// The server's request threads: each serves a connection whose request has arrived
// whole, queues the answer, writes what of it the socket takes at once (never
// waiting: the loop writes the rest) and hands the connection back. A client that
// sends its next request as soon as it has read the answer has it served on the same
// thread, sparing two hand-overs between threads, but only while that costs no one:
// when no other request waits for a thread, for a few requests in a row. While others
// wait, a next request that has already arrived goes behind them.
class RequestThreads
{
public:
    // Serves the request in the connection's input (the answer queued on it).
    using Handler = std::function<ConnectionReader::After(ServerConnection&)>;
    // The connection is handed back to the loop (called on the request thread).
    using Done = std::function<void(ConnectionReader&)>;

    // Requests one thread serves in a row on one connection at most.
    static constexpr int maxInARow = 64;
    // How long a thread waits for a kept connection's next request, and its size at
    // most.
    static constexpr std::chrono::milliseconds nextRequestWait{1};
    static constexpr std::size_t quickRequestBytes = 64 * 1024;

    RequestThreads(std::size_t maxThreads, Handler handler, Done done, std::atomic<bool> const& stopping);

    void serve(ConnectionReader& reader);
    // Runs the requests waiting, then joins every thread.
    void shutdown() { pool_.shutdown(); }
    std::size_t threadCount() const { return pool_.threadCount(); }

private:
    void run(ConnectionReader& reader);

    GrowingThreadPool pool_;
    const Handler handler_;
    const Done done_;
    std::atomic<bool> const& stopping_;
};

} // namespace server
} // namespace vantor
