// The host's HTTPS server with peers that do not keep up, and with peers that never
// pause. A peer that reads no answers costs no request thread, and a large answer
// reaches a slow reader whole while the only request thread serves others; kept
// connections that post without pause leave the request threads to others in turn;
// stop() returns with answers unread; bodies in memory are counted by what arrived, so
// that large bodies sent slowly leave room for others, and a connection waiting for room
// leaves when its client closes and keeps its body deadline.
#include "host/net/server/HostServer.h"
#include "tests/host/net/server/HostServerFixture.h"
#include "tests/host/net/server/RawTlsClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using vantor::server::HostServer;
using vantor::testing::answerMs;
using vantor::testing::deadlineMs;
using vantor::testing::echo;
using vantor::testing::farDeadlines;
using vantor::testing::HostServerFixture;
using vantor::testing::patternBytes;
using vantor::testing::RawSocketOptions;
using vantor::testing::RawTlsClient;
using vantor::testing::setupMs;

namespace {

const std::size_t KiB = 1024;

// Options with the given request threads and every deadline, the write time-out
// included, far beyond what a client waits.
HostServer::Options stallOptions(int threads)
{
    HostServer::Options options = farDeadlines(threads);
    options.writeTimeoutMs = deadlineMs;
    return options;
}

std::string post(std::string const& path, std::string const& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// A request of about a KiB for an answer of size bytes.
std::string bytesRequest(std::size_t size)
{
    return "GET /bytes?n=" + std::to_string(size) + " HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(1000, 'p') +
           "\r\n\r\n";
}

const std::size_t stalledAnswerBytes = 64 * KiB;

// A connection that sent requests for answers of stalledAnswerBytes, back to back,
// without reading, until its socket took no more.
struct Stalled {
    RawTlsClient client;
    std::size_t requests = 0; // sent whole
};

// count connections, each stalled; fails when one cannot be.
void stall(std::vector<std::unique_ptr<Stalled>>& stalled, int count, int port)
{
    const std::string request = bytesRequest(stalledAnswerBytes);
    for (int i = 0; i < count; ++i) {
        stalled.emplace_back(new Stalled());
        auto& connection = *stalled.back();
        ASSERT_TRUE(connection.client.connect(port, setupMs)) << "connection " << i;
        // A server that reads on while its answers stay unwritten fills its memory
        // instead: it shows as a socket that never fills up.
        ASSERT_TRUE(connection.client.sendUntilFull(request, 1000000, &connection.requests))
            << "connection " << i << " sent " << connection.requests << " requests";
    }
}

using HostServerStallTest = HostServerFixture;

// Two request threads; eight connections pipeline requests for large answers and read
// none, until neither side's socket takes more: an ordinary request is answered, and a
// stalled connection that reads again gets its answers in order.
TEST_F(HostServerStallTest, PeersThatReadNoAnswersHoldNoRequestThread)
{
    startServer(stallOptions(2));
    std::vector<std::unique_ptr<Stalled>> stalled;
    stall(stalled, 8, port);
    if (HasFatalFailure())
        return;

    expectOrdinaryAnswered();

    auto& reader = *stalled.front();
    const std::string expected = patternBytes(stalledAnswerBytes);
    for (std::size_t i = 0; i < std::min<std::size_t>(reader.requests, 16); ++i) {
        auto answer = reader.client.readAnswer(answerMs);
        ASSERT_EQ(200, answer.status) << "answer " << i;
        ASSERT_TRUE(answer.body == expected) << "answer " << i << " is not whole";
    }
}

// Two request threads; two kept connections post for the whole test requests that
// keep a request thread for two milliseconds, each sending a request as soon as it has
// read an answer, with more sent ahead (so that a next request is there whenever one is
// answered, also when the client is late): a third client's twenty requests in a row
// are all answered meanwhile, and so are the posters'.
TEST_F(HostServerStallTest, ConnectionsPostingWithoutPauseShareTheRequestThreads)
{
    startServer(stallOptions(2));

    struct Poster {
        std::thread thread;
        std::atomic<int> answered{0};
        std::string failure;
    };
    std::atomic<bool> stopping{false};
    std::vector<Poster> posters(2);
    // Ends the posters however the test ends.
    struct Stop {
        std::atomic<bool>& stopping;
        std::vector<Poster>& posters;
        ~Stop()
        {
            stopping = true;
            for (auto& poster : posters)
                if (poster.thread.joinable())
                    poster.thread.join();
        }
    } stop{stopping, posters};
    for (std::size_t p = 0; p < posters.size(); ++p)
        posters[p].thread = std::thread([&poster = posters[p], &stopping, p, target = port] {
            RawTlsClient client;
            if (!client.connect(target, answerMs)) {
                poster.failure = "no connection";
                return;
            }
            const auto body = [p](int n) { return "poster " + std::to_string(p) + ", request " + std::to_string(n); };
            int sent = 0;
            for (; sent < 32; ++sent)
                if (!client.send(post("/busy", body(sent)))) {
                    poster.failure = "send failed";
                    return;
                }
            while (!stopping) {
                auto answer = client.readAnswer(answerMs);
                if (answer.status != 200 || answer.body != echo(body(poster.answered.load()))) {
                    poster.failure = "answer " + std::to_string(poster.answered.load()) + ": status " +
                                     std::to_string(answer.status) + ", body " + answer.body;
                    return;
                }
                ++poster.answered;
                if (!client.send(post("/busy", body(sent++)))) {
                    poster.failure = "send failed";
                    return;
                }
            }
        });
    // The posters are served before the other client begins.
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t p = 0; p < posters.size(); ++p) {
        while (posters[p].answered == 0 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(answerMs))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_LT(0, posters[p].answered.load()) << "poster " << p << " was not served";
    }

    RawTlsClient other;
    ASSERT_TRUE(other.connect(port, answerMs));
    for (int i = 0; i < 20; ++i) {
        const std::string body = "other, request " + std::to_string(i);
        ASSERT_TRUE(other.send(post("/other", body)));
        auto answer = other.readAnswer(answerMs);
        ASSERT_EQ(200, answer.status) << "request " << i << " of the other client was not answered in time";
        ASSERT_EQ(echo(body), answer.body);
    }
    stopping = true;
    for (auto& poster : posters) {
        poster.thread.join();
        EXPECT_EQ("", poster.failure);
        EXPECT_LT(0, poster.answered.load());
    }
}

// One request thread; an answer of 8 MiB goes to a client with a small receive buffer
// that reads its head and first 64 KiB a byte at a time, reads nothing while another
// client's request is answered, then reads the rest in small pieces: it gets every byte
// in order, and its connection serves a next request.
TEST_F(HostServerStallTest, ALargeAnswerReachesASlowReaderWholeWhileTheOnlyThreadServesOthers)
{
    startServer(stallOptions(1));
    const std::size_t size = 8 * KiB * KiB;
    RawTlsClient reader;
    RawSocketOptions small;
    small.receiveBuffer = 16 * KiB;
    ASSERT_TRUE(reader.connect(port, setupMs, small));
    ASSERT_TRUE(reader.send("GET /bytes?n=" + std::to_string(size) + " HTTP/1.1\r\nHost: x\r\n\r\n"));

    std::string head;
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        const std::string byte = reader.read(1, answerMs);
        ASSERT_EQ(1u, byte.size()) << "the head ended early: " << head;
        head += byte;
    }
    ASSERT_EQ(0u, head.find("HTTP/1.1 200 ")) << head;
    ASSERT_NE(std::string::npos, head.find("Content-Length: " + std::to_string(size) + "\r\n")) << head;
    std::string body;
    while (body.size() < 64 * KiB) {
        const std::string byte = reader.read(1, answerMs);
        ASSERT_EQ(1u, byte.size()) << "the body ended after " << body.size() << " bytes";
        body += byte;
    }

    expectOrdinaryAnswered();

    const std::size_t pieces[] = {1, 7, 100, 1500, 4096};
    for (std::size_t i = 0; body.size() < size; ++i) {
        const std::string piece = reader.read(std::min(pieces[i % 5], size - body.size()), answerMs);
        ASSERT_FALSE(piece.empty()) << "the body ended after " << body.size() << " bytes";
        body += piece;
    }
    const std::string expected = patternBytes(size);
    const auto differ = std::mismatch(body.begin(), body.end(), expected.begin());
    EXPECT_TRUE(differ.first == body.end()) << "the body differs from byte " << (differ.first - body.begin());

    ASSERT_TRUE(reader.send(post("/next", "after the large answer")));
    auto next = reader.readAnswer(answerMs);
    EXPECT_EQ(200, next.status);
    EXPECT_EQ(echo("after the large answer"), next.body);
}

// Whether bytes are whole answers, back to back (each its head and the body its
// Content-Length gives), and nothing else.
bool wholeAnswers(std::string const& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t headEnd = bytes.find("\r\n\r\n", at);
        const std::size_t length = bytes.find("\r\nContent-Length: ", at);
        if (headEnd == std::string::npos || length == std::string::npos || length > headEnd)
            return false;
        const std::size_t end = headEnd + 4 + std::strtoull(bytes.c_str() + length + 18, nullptr, 10);
        if (end > bytes.size())
            return false;
        at = end;
    }
    return true;
}

// stop() with a request being handled and connections whose answers lie unread (more
// requests behind them), with a write time-out of ten minutes: it returns, and every
// client sees its connection end; a cut answer ends without the TLS close alert, so
// that its client cannot take it for whole. (A stalled connection may also be between
// two answers when stop() comes, waiting for a request thread: its whole answers may
// end with the alert.)
TEST_F(HostServerStallTest, StoppingEndsConnectionsWithUnreadAnswers)
{
    HostServer::Options options = stallOptions(2);
    options.writeTimeoutMs = 10 * 60 * 1000;
    startServer(options);
    RawTlsClient inFlight;
    ASSERT_TRUE(inFlight.connect(port, setupMs));
    ASSERT_TRUE(inFlight.send(post("/slow", "in flight")));
    ASSERT_TRUE(route->waitForSlowRequests());
    std::vector<std::unique_ptr<Stalled>> stalled;
    stall(stalled, 4, port);
    if (HasFatalFailure())
        return;

    stopWhile([this](std::future<void>&) { route->letSlowRequestsGo(); });

    auto answer = inFlight.readAnswer(answerMs);
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ(echo("in flight"), answer.body) << "a cut answer";
    EXPECT_TRUE(inFlight.releasedByServer(answerMs));
    std::vector<std::size_t> cut;
    for (std::size_t i = 0; i < stalled.size(); ++i) {
        auto& client = stalled[i]->client;
        EXPECT_TRUE(client.releasedByServer(answerMs)) << "stalled connection " << i;
        if (!wholeAnswers(client.received()))
            cut.push_back(i);
    }
    // Their answers are far larger than what the sockets hold: stop() finds some of them
    // half written, and those are what is judged.
    ASSERT_FALSE(cut.empty()) << "no stalled connection had its answer cut";
    for (std::size_t i : cut) {
        auto& client = stalled[i]->client;
        EXPECT_FALSE(client.closeAlertReceived())
            << "stalled connection " << i << ": its answer was cut after " << client.received().size() << " bytes";
    }
}

// The budget for bodies in memory holds two largest bodies.
HostServer::Options budgetOptions()
{
    HostServer::Options options = stallOptions(8);
    options.maxBodyBytes = 512 * KiB;
    options.maxBufferedBodyBytes = 1024 * KiB;
    return options;
}

std::string announce(std::size_t length)
{
    return "POST /large HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// count connections (from the given address, null: any) that each sent bytes; fails when
// one cannot be.
void openSending(std::vector<std::unique_ptr<RawTlsClient>>& connections, int count, int port,
                 std::string const& bytes, const char* from = nullptr)
{
    RawSocketOptions options;
    options.from = from;
    for (int i = 0; i < count; ++i) {
        connections.emplace_back(new RawTlsClient());
        ASSERT_TRUE(connections.back()->connect(port, setupMs, options)) << "connection " << i;
        ASSERT_TRUE(connections.back()->send(bytes)) << "connection " << i;
    }
}

// Ten connections announce bodies at the limit and send a byte now and then; meanwhile
// posts with a small body (from their address and another) and a large one sent whole
// are answered with their bodies intact, and the ten are told nothing.
TEST_F(HostServerStallTest, LargeBodiesArrivingSlowlyHoldOnlyWhatArrived)
{
    startServer(budgetOptions());
    std::vector<std::unique_ptr<RawTlsClient>> trickling;
    openSending(trickling, 10, port, announce(512 * KiB) + std::string(16, 't'));
    if (HasFatalFailure())
        return;

    struct Post {
        const char* from;
        std::size_t size;
    };
    const std::vector<Post> posts = {{"127.0.0.2", 1 * KiB}, {"127.0.0.1", 1 * KiB}, {"127.0.0.2", 300 * KiB}};
    for (auto const& each : posts) {
        SCOPED_TRACE(std::string(each.from) + ", " + std::to_string(each.size) + " bytes");
        std::string body = patternBytes(each.size);
        const int target = port;
        auto answer = std::async(std::launch::async, [&each, &body, target] {
            RawTlsClient client;
            RawSocketOptions options;
            options.from = each.from;
            if (!client.connect(target, answerMs, options) || !client.send(post("/post", body)))
                return RawTlsClient::Answer();
            return client.readAnswer(answerMs);
        });
        while (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
            for (auto& connection : trickling)
                connection->send("t");
        auto const reply = answer.get();
        ASSERT_EQ(200, reply.status) << "not answered in time";
        EXPECT_EQ(echo(body), reply.body);
    }
    for (std::size_t i = 0; i < trickling.size(); ++i)
        EXPECT_FALSE(trickling[i]->hasInput()) << "connection " << i;
}

// A post from another address while the given connections hold what they sent.
void expectPostAnswered(int port, const char* from, std::size_t size)
{
    SCOPED_TRACE(std::string(from) + ", " + std::to_string(size) + " bytes");
    const std::string body = patternBytes(size);
    RawTlsClient client;
    RawSocketOptions options;
    options.from = from;
    ASSERT_TRUE(client.connect(port, setupMs, options));
    ASSERT_TRUE(client.send(post("/post", body)));
    auto const reply = client.readAnswer(answerMs);
    EXPECT_EQ(200, reply.status) << "not answered in time";
    EXPECT_EQ(echo(body), reply.body);
}

// Twenty connections of one address send the start of a large body, a little past a
// small body's size, and then nothing (their deadlines far off): once they fill the
// large bodies' three quarters of the budget, small bodies of another address are still
// read at once. A start is told nothing, unless it stopped with the way past the budget
// after what bodies that gave it back may hold was taken (408).
TEST_F(HostServerStallTest, TheStartsOfLargeBodiesLeaveRoomForSmallOnes)
{
    startServer(budgetOptions());
    std::vector<std::unique_ptr<RawTlsClient>> starts;
    openSending(starts, 20, port, announce(512 * KiB) + patternBytes(64 * KiB + 1));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(openConnectionsBecome(20));
    ASSERT_TRUE(heldRequestBytesReach(768 * KiB)) << server->heldRequestBytes();
    for (int i = 0; i < 3; ++i)
        expectPostAnswered(port, "127.0.0.2", 40 * KiB);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (!starts[i]->hasInput())
            continue;
        auto const answer = starts[i]->readAnswer(answerMs);
        EXPECT_EQ(408, answer.status) << "connection " << i << ": " << answer.head;
    }
}

// Two connections fill three quarters of the budget with large bodies and stop; a third
// sends 100 KiB of a large body and stops, and waits in line. It is given the way past
// the budget, takes what it sent and nothing more: it is answered 408, and a large post
// of another address behind it in line goes through, long before any deadline.
TEST_F(HostServerStallTest, TheWayPastTheBudgetIsNotHeldByABodyThatStopped)
{
    startServer(budgetOptions());
    const char* fillers[] = {"127.0.0.1", "127.0.0.2"};
    std::vector<std::unique_ptr<RawTlsClient>> filling;
    for (const char* from : fillers) {
        filling.emplace_back(new RawTlsClient());
        RawSocketOptions options;
        options.from = from;
        ASSERT_TRUE(filling.back()->connect(port, setupMs, options));
        ASSERT_TRUE(filling.back()->send(announce(512 * KiB) + patternBytes(384 * KiB)));
    }
    ASSERT_TRUE(openConnectionsBecome(2));
    // Both bodies are held before the third comes, so that it is the one left in line.
    ASSERT_TRUE(heldRequestBytesReach(2 * 384 * KiB)) << server->heldRequestBytes();
    RawTlsClient stopped;
    RawSocketOptions third;
    third.from = "127.0.0.3";
    ASSERT_TRUE(stopped.connect(port, setupMs, third));
    ASSERT_TRUE(stopped.send(announce(512 * KiB) + patternBytes(100 * KiB)));

    expectPostAnswered(port, "127.0.0.4", 300 * KiB);
    auto const refused = stopped.readAnswer(answerMs);
    EXPECT_EQ(408, refused.status) << refused.head;
    for (std::size_t i = 0; i < filling.size(); ++i)
        EXPECT_FALSE(filling[i]->hasInput()) << "filling connection " << i;
}

// Two requests whose bodies of 500 KiB fill the budget wait on their request threads
// (from two addresses, so that neither is over a share of its own); returns their
// connections and bodies.
struct Holders {
    std::vector<std::unique_ptr<RawTlsClient>> clients;
    std::vector<std::string> bodies;
};

void holdBudget(Holders& holders, int port, vantor::testing::EchoRoute& route)
{
    const char* from[] = {"127.0.0.1", "127.0.0.2"};
    for (int i = 0; i < 2; ++i) {
        holders.bodies.push_back(patternBytes(500 * KiB - static_cast<std::size_t>(i)));
        holders.clients.emplace_back(new RawTlsClient());
        RawSocketOptions options;
        options.from = from[i];
        ASSERT_TRUE(holders.clients.back()->connect(port, setupMs, options));
        ASSERT_TRUE(holders.clients.back()->send(post("/slow", holders.bodies.back())));
        ASSERT_TRUE(route.waitForSlowRequests(i + 1)) << "holder " << i << " not handled";
    }
}

void expectHoldersAnswered(Holders& holders)
{
    for (std::size_t i = 0; i < holders.clients.size(); ++i) {
        auto answer = holders.clients[i]->readAnswer(answerMs);
        EXPECT_EQ(200, answer.status) << "holder " << i;
        EXPECT_EQ(echo(holders.bodies[i]), answer.body) << "holder " << i;
    }
}

// While two requests being handled hold the budget, four connections send 32 KiB of
// bodies of 512 KiB and close: the server lets go of them. Once the two are answered, a
// large post goes through.
TEST_F(HostServerStallTest, AConnectionWaitingForRoomLeavesWhenItsClientCloses)
{
    startServer(budgetOptions());
    Holders holders;
    holdBudget(holders, port, *route);
    if (HasFatalFailure())
        return;
    {
        std::vector<std::unique_ptr<RawTlsClient>> waiting;
        openSending(waiting, 4, port, announce(512 * KiB) + patternBytes(32 * KiB), "127.0.0.3");
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(openConnectionsBecome(6)) << server->openConnections();
        // What came (session tickets) is read, so that each close is an orderly end of
        // the connection rather than a reset.
        for (auto& connection : waiting)
            EXPECT_FALSE(connection->hasInput());
    }
    EXPECT_TRUE(openConnectionsBecome(2)) << server->openConnections() << " open after four clients closed";
    EXPECT_EQ(2, route->slowRequestsWaiting()) << "the budget was not held throughout";

    route->letSlowRequestsGo();
    expectHoldersAnswered(holders);
    RawTlsClient late;
    ASSERT_TRUE(late.connect(port, setupMs));
    const std::string body = patternBytes(400 * KiB);
    ASSERT_TRUE(late.send(post("/late", body)));
    auto answer = late.readAnswer(answerMs);
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ(echo(body), answer.body);
}

// A request thread answers a request that held half of the budget and goes on with its
// connection's next request, sent right behind it, and keeps serving it: the room it
// freed lets a whole request waiting in line be read and answered at once.
TEST_F(HostServerStallTest, RoomFreedByARequestThreadServingRequestsInARowLetsTheLineMove)
{
    // A line that does not move is seen as the waiting request's 408 at its body
    // deadline, well within what the client waits.
    HostServer::Options options = budgetOptions();
    options.bodyTimeoutMs = answerMs / 2;
    startServer(options);
    const char* from[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    RawSocketOptions addresses[3];
    for (int i = 0; i < 3; ++i)
        addresses[i].from = from[i];
    RawTlsClient inARow;
    const std::string firstBody = patternBytes(500 * KiB);
    ASSERT_TRUE(inARow.connect(port, setupMs, addresses[0]));
    ASSERT_TRUE(inARow.send(post("/slow", firstBody) + post("/parked", "next")));
    ASSERT_TRUE(route->waitForSlowRequests());
    // The second body finishes past the budget and keeps that way while it is served.
    RawTlsClient holder;
    const std::string holderBody = patternBytes(500 * KiB - 1);
    ASSERT_TRUE(holder.connect(port, setupMs, addresses[1]));
    ASSERT_TRUE(holder.send(post("/parked", holderBody)));
    ASSERT_TRUE(route->waitForParkedRequests());
    // A whole request comes, and waits in line once its head is read.
    const std::uint64_t before = server->heldRequestBytes();
    RawTlsClient waiting;
    const std::string body = patternBytes(100 * KiB);
    ASSERT_TRUE(waiting.connect(port, setupMs, addresses[2]));
    ASSERT_TRUE(waiting.send(post("/whole", body)));
    ASSERT_TRUE(heldRequestBytesReach(before + 1)) << server->heldRequestBytes();

    route->letSlowRequestsGo();
    auto answer = inARow.readAnswer(answerMs);
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ(echo(firstBody), answer.body);
    // Its thread serves the next request in a row, and the waiting request is answered.
    ASSERT_TRUE(route->waitForParkedRequests(2));
    answer = waiting.readAnswer(answerMs);
    EXPECT_EQ(200, answer.status) << "the line did not move";
    EXPECT_EQ(echo(body), answer.body);

    route->letParkedRequestsGo();
    answer = inARow.readAnswer(answerMs);
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ(echo("next"), answer.body);
    answer = holder.readAnswer(answerMs);
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ(echo(holderBody), answer.body);
}

// While two requests being handled hold the budget, a client sends a whole request of
// 100 KiB and ends its sending: its connection waits in line with the request whole in
// the system's buffer, and is answered once the two are.
TEST_F(HostServerStallTest, AWholeRequestWaitingForRoomIsAnsweredAfterItsClientEndsSending)
{
    startServer(budgetOptions());
    Holders holders;
    holdBudget(holders, port, *route);
    if (HasFatalFailure())
        return;
    RawTlsClient halfClosed;
    RawSocketOptions options;
    options.from = "127.0.0.3";
    ASSERT_TRUE(halfClosed.connect(port, setupMs, options));
    const std::string body = patternBytes(100 * KiB);
    ASSERT_TRUE(halfClosed.send(post("/whole", body)));
    halfClosed.endSending();
    // (The server sees the end while the request waits in line: a server that took it
    // for a close would have let the connection go by then.)
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(halfClosed.hasInput());

    route->letSlowRequestsGo();
    expectHoldersAnswered(holders);
    auto answer = halfClosed.readAnswer(answerMs);
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ(echo(body), answer.body);
}

// While two requests being handled hold the budget, a connection whose body does not
// come whole gets its 408 at its body deadline of five seconds.
TEST_F(HostServerStallTest, AConnectionWaitingForRoomKeepsItsBodyDeadline)
{
    HostServer::Options options = budgetOptions();
    options.bodyTimeoutMs = 5000;
    startServer(options);
    Holders holders;
    holdBudget(holders, port, *route);
    if (HasFatalFailure())
        return;

    RawTlsClient waiting;
    ASSERT_TRUE(waiting.connect(port, setupMs));
    ASSERT_TRUE(waiting.send(announce(512 * KiB) + patternBytes(32 * KiB)));
    auto answer = waiting.readAnswer(answerMs);
    EXPECT_EQ(408, answer.status) << answer.head;
    EXPECT_TRUE(waiting.releasedByServer(answerMs)) << "the body deadline passed unnoticed";
    EXPECT_EQ(2, route->slowRequestsWaiting()) << "the budget was not held throughout";

    route->letSlowRequestsGo();
    expectHoldersAnswered(holders);
}

} // namespace
