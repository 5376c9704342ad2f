#pragma once

// What the tests of the host's HTTPS server over loopback share: a route that echoes
// what it got (and waits, or answers many bytes, when asked), and a fixture that runs
// the server with the test certificates.
#include "host/net/server/HostServer.h"
#include "host/net/server/PluginDispatchHandler.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace vantor {
namespace testing {

// The server's deadlines for heads, bodies, kept connections and reads.
const int deadlineMs = 120000;
// How long a client waits for an answer or an end: far below the deadlines, so that
// what it gets in time comes from a server that did not wait for a deadline.
const int answerMs = 60000;
// How long each step of bringing a connection into a state may wait for the server.
const int setupMs = 20000;

// FNV-1a of the bytes, in hex.
std::string checksum(const char* data, std::size_t size);
// What the route answers for a body.
std::string echo(std::string const& body);
// size bytes of all values without a short period; the same for the same size.
std::string patternBytes(std::size_t size);

// Answers 200 with the size and checksum of the body it got; "/slow" first waits on its
// request thread until it is let go (a minute at most), and so does "/parked", let go
// on its own; "/busy" keeps its request thread for two milliseconds;
// "/bytes?n=<count>" answers patternBytes(count).
class EchoRoute : public common::PluginDispatchHandler
{
public:
    bool canRouteRequest(common::PluginHttpRequest&) override { return true; }
    void service(common::PluginHttpRequest& request, common::PluginHttpResponse& response) override;

    // Waits (a minute at most) until count slow requests are being handled.
    bool waitForSlowRequests(int count = 1);
    // Slow requests waiting now (neither let go nor past their minute).
    int slowRequestsWaiting();
    void letSlowRequestsGo();
    // The same for "/parked".
    bool waitForParkedRequests(int count = 1);
    void letParkedRequestsGo();

private:
    struct Gate {
        int requests = 0;
        int waiting = 0;
        bool letGo = false;
    };
    void pass(Gate& gate);
    bool waitFor(Gate& gate, int count);
    void letGo(Gate& gate);

    std::mutex mutex_;
    std::condition_variable changed_;
    Gate slow_;
    Gate parked_;
};

struct Reply {
    int status = -1; // -1: none
    std::string body;
};

// The given request threads, and deadlines for heads, bodies, kept connections and
// reads far beyond what a client waits.
server::HostServer::Options farDeadlines(int threads);

class HostServerFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Starts a server (stopping the one before) with the test certificates and an
    // EchoRoute.
    void startServer(server::HostServer::Options options);

    // One request on a new connection of its own, from another thread; while it waits
    // for its answer (at most a minute for its handshake, a minute for its answer),
    // meanwhile runs each second.
    Reply ordinaryRequest(std::function<void()> const& meanwhile = {});
    void expectOrdinaryAnswered(std::function<void()> const& meanwhile = {});

    // Waits (a minute at most) until the server holds count connections; false when it
    // does not.
    bool openConnectionsBecome(int count);
    // Waits (a minute at most) until the server holds at least bytes of requests; false
    // when it does not.
    bool heldRequestBytesReach(std::uint64_t bytes);

    // Stops the server on a thread of its own and meanwhile runs (with the stop's
    // outcome); then nothing is open. A stop that has not returned after a minute ends
    // the run (it cannot be undone).
    void stopWhile(std::function<void(std::future<void>&)> const& meanwhile);

    std::unique_ptr<server::HostServer> server;
    std::shared_ptr<EchoRoute> route;
    int port = 0;
};

} // namespace testing
} // namespace vantor
