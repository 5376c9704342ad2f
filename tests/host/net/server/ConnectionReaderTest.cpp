#include "host/net/server/BodyBudget.h"
#include "host/net/server/ConnectionReader.h"

#include <gtest/gtest.h>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using vantor::server::BodyBudget;
using vantor::server::ConnectionReader;
using vantor::server::ServerConnection;

namespace {

using Next = ConnectionReader::Next;
using Phase = ConnectionReader::Phase;
using After = ConnectionReader::After;

constexpr std::uint64_t readerId = 7;

// A plain connection's reader over a socket pair; the test is the peer.
class ConnectionReaderTest : public ::testing::Test
{
protected:
    void open(std::uint64_t budgetBytes = 1024 * 1024)
    {
        int sockets[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        peer_ = sockets[1];
        budget_.reset(new BodyBudget(budgetBytes));
        reader_.reset(new ConnectionReader(std::unique_ptr<ServerConnection>(
                                               new ServerConnection(sockets[0], nullptr)),
                                           readerId, settings_, budget_.get(), false));
    }
    void TearDown() override
    {
        reader_.reset();
        if (peer_ >= 0)
            ::close(peer_);
        peer_ = -1;
    }

    void send(std::string const& bytes)
    {
        ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    Next advance()
    {
        std::size_t share = 1 << 20;
        return reader_->advance(share);
    }
    // Hands the request's bytes on as the HTTP library would read them.
    std::string readRequest(std::size_t size)
    {
        std::string bytes(size, '\0');
        EXPECT_EQ(reader_->connection().read(&bytes[0], size), static_cast<ssize_t>(size));
        return bytes;
    }
    // Reads what has arrived at the peer, without waiting.
    std::string receive(std::size_t most)
    {
        std::string bytes(most, '\0');
        const ssize_t got = ::recv(peer_, &bytes[0], most, MSG_DONTWAIT);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }

    ConnectionReader::Settings settings_;
    std::unique_ptr<BodyBudget> budget_;
    std::unique_ptr<ConnectionReader> reader_;
    int peer_ = -1;
};

} // namespace

TEST_F(ConnectionReaderTest, ARequestIsHandedOnOnceWholeAndThePipelinedNextIsFoundByTheSameCheck)
{
    open();
    const std::string head = "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    send(head.substr(0, 10));
    EXPECT_EQ(advance(), Next::Wait);
    EXPECT_EQ(reader_->phase(), Phase::Head);
    send(head.substr(10) + "ab");
    EXPECT_EQ(advance(), Next::Wait);
    EXPECT_EQ(reader_->phase(), Phase::Body);
    EXPECT_EQ(reader_->events(), std::uint32_t(EPOLLIN));
    // What arrived, its head with it, is held.
    EXPECT_EQ(budget_->heldBy(reader_->peer()), head.size() + 2);
    const std::string next = "GET /b HTTP/1.1\r\n\r\n";
    send("cde" + next);
    EXPECT_EQ(advance(), Next::Dispatch);
    EXPECT_EQ(reader_->phase(), Phase::Request);

    // A request thread serves it and answers.
    EXPECT_EQ(readRequest(head.size() + 5), head + "abcde");
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    reader_->connection().write(answer.data(), answer.size());
    reader_->answered(After::Keep);
    ASSERT_TRUE(reader_->writeAnswer());
    EXPECT_EQ(receive(4096), answer);
    EXPECT_EQ(reader_->phase(), Phase::Head);
    EXPECT_TRUE(reader_->nextRequestArrived(std::chrono::milliseconds(1), 64 * 1024));
    EXPECT_EQ(reader_->phase(), Phase::Request);
    EXPECT_EQ(readRequest(next.size()), next);

    // A next request not yet whole goes back to the loop where it stopped.
    reader_->answered(After::Keep);
    ASSERT_TRUE(reader_->writeAnswer());
    send("POST /c HTTP/1.1\r\nContent-Length: 3\r\n\r\nx");
    EXPECT_FALSE(reader_->nextRequestArrived(std::chrono::milliseconds(1000), 64 * 1024));
    EXPECT_EQ(reader_->phase(), Phase::Body);
    send("yz");
    EXPECT_EQ(advance(), Next::Dispatch);
}

TEST_F(ConnectionReaderTest, AnAnswerThePeerDoesNotReadIsWrittenAsItReads)
{
    open();
    send("GET / HTTP/1.1\r\n\r\nGET /next HTTP/1.1\r\n\r\n");
    ASSERT_EQ(advance(), Next::Dispatch);
    readRequest(std::string("GET / HTTP/1.1\r\n\r\n").size());
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 4000000\r\n\r\n";
    for (int i = 0; answer.size() < 4000000 + 44; ++i)
        answer += static_cast<char>('a' + i % 26);
    reader_->connection().write(answer.data(), answer.size());
    reader_->answered(After::Keep);

    // The request thread is free at once; the loop watches for room to write.
    EXPECT_FALSE(reader_->writeAnswer());
    EXPECT_EQ(reader_->phase(), Phase::Answer);
    EXPECT_EQ(reader_->events(), std::uint32_t(EPOLLOUT));
    std::string received;
    Next next = Next::Wait;
    while (reader_->phase() == Phase::Answer) {
        // The next request waits, unread, until the answer is written.
        ASSERT_EQ(next, Next::Wait);
        ASSERT_EQ(reader_->events(), std::uint32_t(EPOLLOUT));
        received += receive(1 + received.size() % 7000);
        next = advance();
    }
    received += receive(answer.size());
    EXPECT_EQ(received.size(), answer.size());
    EXPECT_TRUE(received == answer);
    EXPECT_EQ(next, Next::Dispatch);
    EXPECT_EQ(readRequest(std::string("GET /next HTTP/1.1\r\n\r\n").size()), "GET /next HTTP/1.1\r\n\r\n");
}

// Large bodies of another address fill three quarters of a 128 KiB budget; a large
// body waits for room in line, unread, until admitted. A client that ends its sending
// with its request whole keeps its place and is answered; one that leaves its body
// short leaves the line.
TEST_F(ConnectionReaderTest, ABodyWithoutRoomWaitsInLineUntilAdmittedOrItsClientLeaves)
{
    const std::string head = "POST /a HTTP/1.1\r\nContent-Length: 81920\r\n\r\n";
    const auto waitInLine = [this](std::string const& sent) {
        open(128 * 1024);
        budget_->hold(99, "elsewhere", 96 * 1024, true);
        send(sent);
        EXPECT_EQ(advance(), Next::Room);
        EXPECT_EQ(reader_->phase(), Phase::Room);
        EXPECT_TRUE(budget_->isWaiting(readerId));
    };
    const auto admit = [this] {
        budget_->release(99);
        ASSERT_EQ(budget_->admit(BodyBudget::Clock::now()), std::vector<std::uint64_t>({readerId}));
    };

    waitInLine(head + std::string(40 * 1024, 'x'));
    // One read's piece arrived (the head and the body's start), and no more is read.
    EXPECT_EQ(budget_->heldBy(reader_->peer()), 16u * 1024);
    EXPECT_EQ(reader_->events(), std::uint32_t(EPOLLIN | EPOLLET | EPOLLRDHUP));
    admit();
    std::size_t share = 1 << 20;
    EXPECT_EQ(reader_->resume(share), Next::Wait);
    send(std::string(40 * 1024, 'y'));
    EXPECT_EQ(advance(), Next::Dispatch);
    EXPECT_EQ(readRequest(head.size() + 80 * 1024), head + std::string(40 * 1024, 'x') + std::string(40 * 1024, 'y'));
    reader_->answered(After::Keep);
    EXPECT_EQ(budget_->held(), 0u);

    // The whole request sent, then the client's sending ended: it stays in line.
    TearDown();
    const std::string body = std::string(80 * 1024, 'z');
    waitInLine(head + body);
    ASSERT_EQ(::shutdown(peer_, SHUT_WR), 0);
    EXPECT_FALSE(reader_->peerClosedInLine());
    EXPECT_TRUE(budget_->isWaiting(readerId));
    EXPECT_EQ(reader_->events(), std::uint32_t(EPOLLIN | EPOLLET));
    admit();
    share = 1 << 20;
    EXPECT_EQ(reader_->resume(share), Next::Dispatch);
    EXPECT_EQ(readRequest(head.size() + body.size()), head + body);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    reader_->connection().write(answer.data(), answer.size());
    reader_->answered(After::Keep);
    ASSERT_TRUE(reader_->writeAnswer());
    EXPECT_EQ(receive(4096), answer);

    // A client that closed with its body short leaves the line.
    TearDown();
    waitInLine(head + "x");
    ::close(peer_);
    peer_ = -1;
    EXPECT_TRUE(reader_->peerClosedInLine());
    EXPECT_FALSE(budget_->isWaiting(readerId));
}

// What a refused request leaves unread is dropped at once, not after its answer is
// written (to a peer that may never read it): bytes in memory are counted until freed.
TEST_F(ConnectionReaderTest, WhatARefusedRequestLeavesUnreadIsDroppedBeforeItsAnswer)
{
    // The handler refuses from the head alone.
    open();
    const std::string head = "POST /a HTTP/1.1\r\nContent-Length: 50000\r\n\r\n";
    send(head + std::string(50000, 'x'));
    ASSERT_EQ(advance(), Next::Dispatch);
    readRequest(head.size());
    const std::string refusal = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    reader_->connection().write(refusal.data(), refusal.size());
    reader_->connection().setBodyLength(50000);
    reader_->answered(After::Linger);
    EXPECT_EQ(reader_->connection().input().size(), 0u);
    EXPECT_EQ(budget_->held(), 0u);
    ASSERT_TRUE(reader_->writeAnswer());
    EXPECT_EQ(receive(4096), refusal);
    EXPECT_EQ(reader_->phase(), Phase::Linger);

    // The server refuses a head past its limit itself.
    TearDown();
    open();
    send("GET / HTTP/1.1\r\nX-Long: " + std::string(settings_.limits.maxHeadBytes + 8 * 1024, 'h'));
    advance();
    EXPECT_NE(reader_->phase(), Phase::Head);
    EXPECT_EQ(reader_->connection().input().size(), 0u);
    EXPECT_EQ(budget_->held(), 0u);
    EXPECT_EQ(receive(4096).substr(0, 12), "HTTP/1.1 431");
}

TEST_F(ConnectionReaderTest, ABodyWhoseTimeRunsOutInLineIsHandedOnAsTimedOut)
{
    open(64 * 1024);
    budget_->hold(99, "elsewhere", 48 * 1024, true);
    const std::string head = "POST /a HTTP/1.1\r\nContent-Length: 100000\r\n\r\n";
    send(head);
    EXPECT_EQ(advance(), Next::Room);
    std::size_t share = 1 << 20;
    EXPECT_EQ(reader_->onDeadline(share), Next::Dispatch);
    EXPECT_FALSE(budget_->isWaiting(readerId));
    char byte;
    readRequest(head.size());
    EXPECT_EQ(reader_->connection().read(&byte, 1), -1);
    EXPECT_EQ(reader_->connection().failure(), ServerConnection::Failure::TimedOut);
}

// The write time-out runs between the writes the peer takes some of: an answer read
// slowly goes on past it, one not read ends there (and the whole answer has a bound).
TEST_F(ConnectionReaderTest, TheWriteTimeOutRunsFromThePeersLastRead)
{
    settings_.limits.writeTimeout = std::chrono::milliseconds(200);
    open();
    send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(advance(), Next::Dispatch);
    readRequest(std::string("GET / HTTP/1.1\r\n\r\n").size());
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 4000000\r\n\r\n" + std::string(4000000, 'a');
    reader_->connection().write(answer.data(), answer.size());
    const auto answeredAt = ConnectionReader::Clock::now();
    reader_->answered(After::Keep);
    ASSERT_FALSE(reader_->writeAnswer());
    const auto wholeBound = answeredAt + settings_.limits.writeTimeout + std::chrono::seconds(4000000 / 4096 + 1);

    auto deadline = reader_->deadline();
    std::size_t received = 0;
    for (int step = 0; step < 3; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        received += receive(64 * 1024).size();
        ASSERT_EQ(advance(), Next::Wait);
        EXPECT_GT(reader_->deadline(), deadline) << "step " << step;
        EXPECT_LE(reader_->deadline(), wholeBound) << "step " << step;
        deadline = reader_->deadline();
    }
    EXPECT_GT(received, 0u);
    // Nothing read: the deadline stays, and when it comes the connection closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(advance(), Next::Wait);
    EXPECT_EQ(reader_->deadline(), deadline);
    std::size_t share = 1 << 20;
    EXPECT_EQ(reader_->onDeadline(share), Next::Close);
}
