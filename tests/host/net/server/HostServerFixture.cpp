/*
 * Implements the helpers shared by the loopback HTTPS server tests: a length-and-checksum echo, a
 * repeatable byte pattern, a route whose gates hold request threads until a test releases them,
 * and fixture methods that start, probe and stop the server. service picks its branch by path.
 * "/slow" and "/parked" block in pass on one mutex and condition variable shared with waitFor and
 * letGo, so a test first waits for the number of arrivals and then opens the gate. Clients run on
 * a thread of their own while the caller's callback runs each second.
 */
#include "tests/host/net/server/HostServerFixture.h"

#include "tests/host/support/TestCertificates.h"

#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>

namespace vantor {
namespace testing {

std::string checksum(const char* data, std::size_t size)
{
    // The 64-bit FNV offset basis and FNV prime; each byte is XORed in before the multiply.
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits plus the terminator fit in 24 chars.
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string echo(std::string const& body)
{
    // For "[1]" this gives "3 " followed by the 16-digit checksum.
    return std::to_string(body.size()) + " " + checksum(body.data(), body.size());
}

std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    // A nonzero seed is needed, since xorshift keeps zero at zero; each output byte is the state's
    // top byte.
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < size; ++i) {
        // xorshift64
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[i] = static_cast<char>(state >> 56);
    }
    return bytes;
}

void EchoRoute::service(common::PluginHttpRequest& request, common::PluginHttpResponse& response)
{
    response.status = 200;
    // "n=abc" parses as 0 and gives an empty body; a query without "n=" falls through to the echo.
    if (request.path == "/bytes" && request.query.startsWith("n=")) {
        response.body = QByteArray::fromStdString(
            patternBytes(static_cast<std::size_t>(std::strtoull(request.query.constData() + 2, nullptr, 10))));
        return;
    }
    if (request.path == "/busy")
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (request.path == "/slow")
        pass(slow_);
    if (request.path == "/parked")
        pass(parked_);
    response.body = QByteArray::fromStdString(
        echo(std::string(request.body.constData(), static_cast<std::size_t>(request.body.size()))));
}

void EchoRoute::pass(Gate& gate)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // requests counts every arrival and is never lowered, which is what waitFor compares; waiting
    // counts only those still blocked.
    ++gate.requests;
    ++gate.waiting;
    changed_.notify_all();
    // Ends when the gate is opened or after answerMs; the request is echoed either way. letGo is
    // never reset, so later requests on this gate pass at once until startServer makes a new
    // route.
    changed_.wait_for(lock, std::chrono::milliseconds(answerMs), [&gate] { return gate.letGo; });
    --gate.waiting;
}

bool EchoRoute::waitFor(Gate& gate, int count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // False when count arrivals have not come within answerMs.
    return changed_.wait_for(lock, std::chrono::milliseconds(answerMs),
                             [&gate, count] { return gate.requests >= count; });
}

void EchoRoute::letGo(Gate& gate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    gate.letGo = true;
    changed_.notify_all();
}

bool EchoRoute::waitForSlowRequests(int count)
{
    return waitFor(slow_, count);
}

int EchoRoute::slowRequestsWaiting()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slow_.waiting;
}

void EchoRoute::letSlowRequestsGo()
{
    letGo(slow_);
}

bool EchoRoute::waitForParkedRequests(int count)
{
    return waitFor(parked_, count);
}

void EchoRoute::letParkedRequestsGo()
{
    letGo(parked_);
}

void HostServerFixture::SetUpTestSuite()
{
    // Without this, writing to a socket the peer has closed would end the test process.
    std::signal(SIGPIPE, SIG_IGN);
}

void HostServerFixture::TearDown()
{
    if (server)
        server->stop();
}

void HostServerFixture::startServer(server::HostServer::Options options)
{
    if (server)
        server->stop();
    auto const& certs = TestCertificates::shared();
    options.certificatePath = certs.serverCertificate;
    options.keyPath = certs.serverKey;
    route = std::make_shared<EchoRoute>();
    server.reset(new server::HostServer(options));
    server->addPluginDispatchHandler(route);
    QString error;
    // On failure the assertion returns from this method, and port keeps its old value.
    ASSERT_TRUE(server->start(&error)) << error.toStdString();
    port = server->port();
}

Reply HostServerFixture::ordinaryRequest(std::function<void()> const& meanwhile)
{
    const std::string ca = TestCertificates::shared().serverCaCertificate.toStdString();
    const int target = port;
    auto reply = std::async(std::launch::async, [ca, target] {
        httplib::SSLClient client("127.0.0.1", target);
        client.set_ca_cert_path(ca.c_str());
        client.enable_server_certificate_verification(true);
        // Whole seconds only: answerMs of 60000 gives 60 s.
        client.set_connection_timeout(answerMs / 1000, 0);
        client.set_read_timeout(answerMs / 1000, 0);
        client.set_write_timeout(answerMs / 1000, 0);
        Reply r;
        // A failed connection or request leaves status at -1.
        if (auto result = client.Post("/ordinary", "[1]", "application/json")) {
            r.status = result->status;
            r.body = result->body;
        }
        return r;
    });
    // With an empty meanwhile this only waits in one-second steps.
    while (reply.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
        if (meanwhile)
            meanwhile();
    return reply.get();
}

void HostServerFixture::expectOrdinaryAnswered(std::function<void()> const& meanwhile)
{
    const Reply reply = ordinaryRequest(meanwhile);
    EXPECT_EQ(200, reply.status) << "an ordinary request was not answered in time";
    EXPECT_EQ(echo("[1]"), reply.body);
}

server::HostServer::Options farDeadlines(int threads)
{
    server::HostServer::Options options;
    options.threads = threads;
    options.headerTimeoutMs = deadlineMs;
    options.bodyTimeoutMs = deadlineMs;
    options.keepAliveTimeoutMs = deadlineMs;
    options.readTimeoutMs = deadlineMs;
    return options;
}

void HostServerFixture::stopWhile(std::function<void(std::future<void>&)> const& meanwhile)
{
    auto stopped = std::make_shared<std::promise<void>>();
    auto done = stopped->get_future();
    // Stopping runs aside so that meanwhile can release held requests that stop() may be waiting
    // on; the thread keeps only a raw pointer to the server.
    std::thread([stopped, stopping = server.get()] {
        stopping->stop();
        stopped->set_value();
    }).detach();
    meanwhile(done);
    if (done.wait_for(std::chrono::milliseconds(answerMs)) != std::future_status::ready) {
        std::cerr << "HostServer::stop() has not returned after a minute" << std::endl;
        // _Exit skips destructors and exit handlers, so nothing waits on the detached thread still
        // inside stop().
        std::_Exit(1);
    }
    EXPECT_EQ(0, server->openConnections());
    EXPECT_FALSE(server->isRunning());
}

namespace {

// Polls the condition every 10 ms until it holds; false when it still does not after ms.
bool within(int ms, std::function<bool()> const& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is checked before the deadline, so one that already holds returns true at
    // once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

bool HostServerFixture::openConnectionsBecome(int count)
{
    // Exact equality: more connections than count also keep this waiting.
    return within(answerMs, [this, count] { return server->openConnections() == count; });
}

bool HostServerFixture::heldRequestBytesReach(std::uint64_t bytes)
{
    return within(answerMs, [this, bytes] { return server->heldRequestBytes() >= bytes; });
}

} // namespace testing
} // namespace vantor
