// The host's HTTPS server holds no request thread for a connection that waits for its
// peer. A server with two request threads and deadlines of two minutes answers an
// ordinary request (whose client gives up after one minute) while dozens of connections
// sit idle, trickle a head or a body, are kept, or linger after a refusal; lets go of a
// connection over the per-address cap within the cap's short deadlines; keeps every
// body whole when more arrives than its budget in memory; serves many kept connections
// in turn; answers a refusal that a client still sending reads; and stops cleanly with
// connections in every state.
#include "host/net/server/HostServer.h"
#include "tests/host/net/server/HostServerFixture.h"
#include "tests/host/net/server/RawTlsClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using vantor::server::HostServer;
using vantor::testing::answerMs;
using vantor::testing::deadlineMs;
using vantor::testing::echo;
using vantor::testing::farDeadlines;
using vantor::testing::HostServerFixture;
using vantor::testing::RawTlsClient;
using vantor::testing::setupMs;
using namespace std::string_literals;

namespace {

const int heldCount = 50;

std::string chunk(std::string const& data)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

// A TCP connection without TLS, for clients that never finish a handshake.
class TcpConnection
{
public:
    TcpConnection() = default;
    ~TcpConnection()
    {
        if (socket_ >= 0)
            ::close(socket_);
    }
    TcpConnection(TcpConnection const&) = delete;
    TcpConnection& operator=(TcpConnection const&) = delete;

    bool connect(int port)
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket_ < 0)
            return false;
        timeval timeout{setupMs / 1000, 0};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    bool send(std::string const& bytes)
    {
        return socket_ >= 0 && ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                                   static_cast<ssize_t>(bytes.size());
    }

    // Whether anything (bytes, the end) came back; never waits.
    bool hasInput() const
    {
        pollfd fd{socket_, POLLIN, 0};
        return socket_ >= 0 && ::poll(&fd, 1, 0) > 0;
    }

    // Whether the server let go of the connection: a read meets the end or a reset
    // within timeoutMs (bytes before it are dropped).
    bool releasedByServer(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char sink[4096];
        while (socket_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd fd{socket_, POLLIN, 0};
            if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0)
                return false;
            const ssize_t n = ::recv(socket_, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return true;
        }
        return false;
    }

private:
    int socket_ = -1;
};

struct HeldConnection;

// A state a connection waits in, for the server: how a client brings a connection
// into it, and what the client does each second while the connection is held there.
struct HeldKind {
    const char* name;
    std::function<bool(HeldConnection&, int port)> enter;
    std::function<void(HeldConnection&)> goOn;
    // Refused, the connection lingers: the server lets it go on its own time (the
    // bounds of the reading after a refusal), so it is not counted on to stay open.
    bool lingers;
};

struct HeldConnection {
    explicit HeldConnection(HeldKind const& kind) : kind(&kind) {}

    bool releasedByServer(int timeoutMs)
    {
        return tls ? tls->releasedByServer(timeoutMs) : tcp.releasedByServer(timeoutMs);
    }
    bool hasInput() { return tls ? tls->hasInput() : tcp.hasInput(); }

    HeldKind const* kind;
    bool ready = false; // in its state
    TcpConnection tcp;
    std::unique_ptr<RawTlsClient> tls;
};

bool connectTls(HeldConnection& held, int port)
{
    held.tls.reset(new RawTlsClient());
    return held.tls->connect(port, setupMs);
}

// Every state a connection can wait in, with a server whose body limit is 64 KiB.
std::vector<HeldKind> const& heldKinds()
{
    static const std::vector<HeldKind> kinds = {
        {"idle TCP, no handshake", [](HeldConnection& held, int port) { return held.tcp.connect(port); },
         [](HeldConnection&) {}, false},
        // The first bytes of a ClientHello record that announces 200 bytes, then a byte a second.
        {"partway through the handshake",
         [](HeldConnection& held, int port) {
             return held.tcp.connect(port) && held.tcp.send("\x16\x03\x01\x00\xc8\x01\x00\x00\xc4\x03\x03"s);
         },
         [](HeldConnection& held) { held.tcp.send("\x00"s); }, false},
        {"idle after the handshake", connectTls, [](HeldConnection&) {}, false},
        {"trickling a request head",
         [](HeldConnection& held, int port) {
             return connectTls(held, port) && held.tls->send("POST /any HTTP/1.1\r\nHost: x\r\nX-Pad: ");
         },
         [](HeldConnection& held) { held.tls->send("a"); }, false},
        {"trickling a body",
         [](HeldConnection& held, int port) {
             return connectTls(held, port) &&
                    held.tls->send("POST /any HTTP/1.1\r\nHost: x\r\nContent-Length: 4096\r\n\r\n" +
                                   std::string(16, 'b'));
         },
         [](HeldConnection& held) { held.tls->send("b"); }, false},
        {"kept after an answered request",
         [](HeldConnection& held, int port) {
             if (!connectTls(held, port) || !held.tls->send("GET /kept HTTP/1.1\r\nHost: x\r\n\r\n"))
                 return false;
             auto answer = held.tls->readAnswer(setupMs);
             return answer.status == 200 && answer.head.find("Connection: close") == std::string::npos;
         },
         [](HeldConnection&) {}, false},
        // A body over the limit: refused at its head; the client keeps sending it.
        {"lingering after a 413",
         [](HeldConnection& held, int port) {
             return connectTls(held, port) &&
                    held.tls->send("POST /any HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n" +
                                   std::string(1024, 'l')) &&
                    held.tls->readAnswer(setupMs).status == 413;
         },
         [](HeldConnection& held) { held.tls->send(std::string(1024, 'l')); }, true},
    };
    return kinds;
}

using HeldConnections = std::vector<std::unique_ptr<HeldConnection>>;

// count connections of each kind; of every kind that does not linger when kinds is empty.
HeldConnections makeHeld(std::vector<HeldKind const*> kinds, int count)
{
    if (kinds.empty())
        for (auto const& kind : heldKinds())
            if (!kind.lingers)
                kinds.push_back(&kind);
    HeldConnections held;
    for (int i = 0; i < count; ++i)
        for (auto const* kind : kinds)
            held.emplace_back(new HeldConnection(*kind));
    return held;
}

HeldKind const& lingering()
{
    for (auto const& kind : heldKinds())
        if (kind.lingers)
            return kind;
    throw std::logic_error("no lingering kind");
}

// Brings every connection into its state, all at once (a server that serves them one
// at a time shows as connections not brought there, not as a long wait); how many got
// there.
int enterAll(HeldConnections& held, int port)
{
    std::vector<std::thread> threads;
    for (auto& connection : held)
        threads.emplace_back([&connection, port] { connection->ready = connection->kind->enter(*connection, port); });
    for (auto& thread : threads)
        thread.join();
    int ready = 0;
    for (auto const& connection : held)
        ready += connection->ready ? 1 : 0;
    return ready;
}

void goOnAll(HeldConnections& held)
{
    for (auto& connection : held)
        if (connection->ready)
            connection->kind->goOn(*connection);
}

// Options with two request threads, deadlines far beyond what a client waits, and a
// body limit of 64 KiB.
HostServer::Options heldOptions()
{
    HostServer::Options options = farDeadlines(2);
    options.maxBodyBytes = 64 * 1024;
    return options;
}

using HostServerWaitingTest = HostServerFixture;

TEST_F(HostServerWaitingTest, AnOrdinaryRequestIsAnsweredWhileConnectionsWait)
{
    for (auto const& kind : heldKinds()) {
        SCOPED_TRACE(kind.name);
        startServer(heldOptions());
        auto held = makeHeld({&kind}, heldCount);
        EXPECT_EQ(heldCount, enterAll(held, port)) << "connections not brought into their state";
        if (!kind.lingers) {
            EXPECT_TRUE(openConnectionsBecome(heldCount)) << server->openConnections();
        }

        expectOrdinaryAnswered([&held] { goOnAll(held); });

        // They are still held, and the server told them nothing.
        if (!kind.lingers)
            for (auto& connection : held)
                if (connection->ready) {
                    EXPECT_FALSE(connection->hasInput());
                }
        held.clear();
        EXPECT_TRUE(openConnectionsBecome(0)) << server->openConnections();
    }
}

// Over the cap of its address a connection gets at most a short time for its handshake
// and head, whatever the server's own deadlines: one that says nothing is let go, one
// whose head comes in time gets an answer it can act on.
TEST_F(HostServerWaitingTest, AConnectionOverTheCapIsLetGoWithinTheCapsShortDeadlines)
{
    HostServer::Options options = heldOptions();
    options.threads = 128;
    options.maxConnectionsPerPeer = 1;
    // The first connection stays through every wait below.
    options.keepAliveTimeoutMs = 10 * deadlineMs;
    startServer(options);
    RawTlsClient first;
    ASSERT_TRUE(first.connect(port));
    ASSERT_TRUE(first.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(200, first.readAnswer().status);

    {
        TcpConnection silent;
        ASSERT_TRUE(silent.connect(port));
        EXPECT_TRUE(silent.releasedByServer(answerMs)) << "a connection without handshake over the cap";
    }
    {
        // The handshake may already be too late on a busy machine: then it fails, and
        // the connection is let go as well.
        RawTlsClient silent;
        if (silent.connect(port, answerMs)) {
            EXPECT_TRUE(silent.releasedByServer(answerMs)) << "a connection without request over the cap";
            if (!silent.received().empty()) {
                EXPECT_EQ(0u, silent.received().find("HTTP/1.1 503 ")) << silent.received();
            }
        }
    }
    {
        RawTlsClient refused;
        ASSERT_TRUE(refused.connect(port));
        ASSERT_TRUE(refused.send("GET /second HTTP/1.1\r\nHost: x\r\n\r\n"));
        auto answer = refused.readAnswer(answerMs);
        EXPECT_EQ(503, answer.status);
        EXPECT_EQ("Too many connections.", answer.body);
        EXPECT_NE(std::string::npos, answer.head.find("\r\nRetry-After: ")) << answer.head;
        EXPECT_TRUE(refused.releasedByServer(answerMs));
    }

    // The first connection goes on, and is the only one left.
    ASSERT_TRUE(first.send("GET /first HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(200, first.readAnswer().status);
    EXPECT_TRUE(openConnectionsBecome(1)) << server->openConnections();
}

// More bodies than the budget in memory holds arrive at once, with a length and chunked:
// each is answered with its whole body, none mixed up with another.
TEST_F(HostServerWaitingTest, BodiesBeyondTheBudgetInMemoryAllArriveWhole)
{
    HostServer::Options options = heldOptions();
    options.maxBodyBytes = 256 * 1024;
    options.maxBufferedBodyBytes = 1024 * 1024;
    startServer(options);

    const int clients = 12;
    const int requestsEach = 2;
    struct Outcome {
        std::vector<int> statuses;
        std::vector<bool> whole;
    };
    std::vector<Outcome> outcomes(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&outcomes, c, target = port] {
            RawTlsClient connection;
            if (!connection.connect(target, answerMs))
                return;
            for (int r = 0; r < requestsEach; ++r) {
                // Bodies near the limit (the first one exactly at it), bytes of all values.
                std::mt19937 random(static_cast<unsigned>(c * requestsEach + r));
                std::string body(256 * 1024 - static_cast<std::size_t>((c * requestsEach + r) * 37), '\0');
                for (char& byte : body)
                    byte = static_cast<char>(random() & 0xff);
                const bool chunked = c % 2 == 1;
                std::string request = "POST /budget HTTP/1.1\r\nHost: x\r\n";
                if (chunked) {
                    request += "Transfer-Encoding: chunked\r\n\r\n";
                    for (std::size_t at = 0; at < body.size(); at += 60000)
                        request += chunk(body.substr(at, 60000));
                    request += "0\r\n\r\n";
                } else {
                    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
                }
                if (!connection.send(request))
                    return;
                auto answer = connection.readAnswer(answerMs);
                outcomes[c].statuses.push_back(answer.status);
                outcomes[c].whole.push_back(answer.body == echo(body));
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int c = 0; c < clients; ++c) {
        EXPECT_EQ(std::vector<int>(requestsEach, 200), outcomes[c].statuses) << "client " << c;
        EXPECT_EQ(std::vector<bool>(requestsEach, true), outcomes[c].whole) << "client " << c;
    }
    EXPECT_TRUE(openConnectionsBecome(0)) << server->openConnections();
}

// Ten kept connections, each with a request in every round before any answer is read,
// take turns on two request threads for a hundred rounds; requests sent together in one
// write are answered both, in order.
TEST_F(HostServerWaitingTest, KeptConnectionsTakeTurnsOnTheRequestThreads)
{
    startServer(heldOptions());
    const int connections = 10;
    const int rounds = 100;
    std::vector<std::unique_ptr<RawTlsClient>> clients;
    for (int i = 0; i < connections; ++i) {
        clients.emplace_back(new RawTlsClient());
        ASSERT_TRUE(clients.back()->connect(port, setupMs)) << "connection " << i;
    }
    const auto post = [](std::string const& body) {
        return "POST /kept HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body;
    };
    for (int round = 0; round < rounds; ++round) {
        const bool pipelined = round % 10 == 9;
        std::vector<std::vector<std::string>> bodies(connections);
        for (int i = 0; i < connections; ++i) {
            bodies[i].push_back("connection " + std::to_string(i) + ", round " + std::to_string(round));
            std::string write = post(bodies[i].back());
            if (pipelined) {
                bodies[i].push_back("and its second request, " + std::to_string(i));
                write += post(bodies[i].back());
            }
            ASSERT_TRUE(clients[i]->send(write)) << "connection " << i << ", round " << round;
        }
        for (int i = 0; i < connections; ++i)
            for (auto const& body : bodies[i]) {
                auto answer = clients[i]->readAnswer(answerMs);
                ASSERT_EQ(200, answer.status) << "connection " << i << ", round " << round;
                ASSERT_EQ(echo(body), answer.body) << body;
                ASSERT_EQ(std::string::npos, answer.head.find("Connection: close")) << body;
            }
    }
    EXPECT_TRUE(openConnectionsBecome(connections)) << server->openConnections();
}

// A client that writes its whole body over the limit before it reads gets the early
// 413 while some fifty connections of every kind wait; then it is let go, they are not.
TEST_F(HostServerWaitingTest, AClientWritingAWholeRefusedBodyReadsTheRefusalWhileOthersWait)
{
    startServer(heldOptions());
    auto held = makeHeld({}, 9);
    const int count = static_cast<int>(held.size());
    EXPECT_EQ(count, enterAll(held, port)) << "connections not brought into their state";
    EXPECT_TRUE(openConnectionsBecome(count)) << server->openConnections();

    const std::string piece(64 * 1024, 'z');
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        RawTlsClient client;
        ASSERT_TRUE(client.connect(port, answerMs));
        const int pieces = 128; // 8 MiB
        bool sent = client.send("POST /any HTTP/1.1\r\nHost: x\r\n" +
                                (chunked ? "Transfer-Encoding: chunked\r\n"s
                                         : "Content-Length: " + std::to_string(piece.size() * pieces) + "\r\n") +
                                "\r\n");
        for (int i = 0; sent && i < pieces; ++i)
            sent = client.send(chunked ? chunk(piece) : piece);
        if (sent && chunked)
            sent = client.send("0\r\n\r\n");
        EXPECT_TRUE(sent) << "the server cut the connection while the body was sent";
        auto answer = client.readAnswer(answerMs);
        EXPECT_EQ(413, answer.status);
        EXPECT_EQ("Payload too large.", answer.body);
        EXPECT_NE(std::string::npos, answer.head.find("Connection: close")) << answer.head;
        EXPECT_TRUE(client.releasedByServer(answerMs));
        goOnAll(held);
    }
    expectOrdinaryAnswered([&held] { goOnAll(held); });
    EXPECT_TRUE(openConnectionsBecome(count)) << server->openConnections();
}

// stop() with connections in every state and a request being handled: it returns, the
// request's client gets its whole answer, every client sees its connection end, and a
// new server serves on the same port.
TEST_F(HostServerWaitingTest, StoppingEndsConnectionsInEveryState)
{
    HostServer::Options options = heldOptions();
    options.threads = 128;
    startServer(options);
    auto held = makeHeld({}, 3);
    const int count = static_cast<int>(held.size());
    ASSERT_EQ(count, enterAll(held, port)) << "connections not brought into their state";

    RawTlsClient inFlight;
    ASSERT_TRUE(inFlight.connect(port));
    ASSERT_TRUE(inFlight.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(route->waitForSlowRequests());
    EXPECT_TRUE(openConnectionsBecome(count + 1)) << server->openConnections();
    // Refused last, so that they still linger at the stop.
    auto refused = makeHeld({&lingering()}, 3);
    ASSERT_EQ(3, enterAll(refused, port));

    stopWhile([this](std::future<void>& done) {
        // The slow request goes on while the stop begins (or has ended, when it does
        // not wait for requests being handled).
        done.wait_for(std::chrono::seconds(1));
        route->letSlowRequestsGo();
    });

    auto answer = inFlight.readAnswer(answerMs);
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ(echo(""), answer.body) << "a cut answer";
    EXPECT_TRUE(inFlight.releasedByServer(answerMs));
    for (auto* connections : {&held, &refused})
        for (auto& connection : *connections)
            EXPECT_TRUE(connection->releasedByServer(answerMs)) << connection->kind->name;

    HostServer::Options again = heldOptions();
    again.port = static_cast<quint16>(port);
    startServer(again);
    EXPECT_EQ(again.port, server->port());
    expectOrdinaryAnswered();
}

} // namespace
