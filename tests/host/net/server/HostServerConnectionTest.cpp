// The host's HTTPS server against slow, large, long-lived and malformed clients over
// loopback: one body limit however the body arrives, a refusal that a client still
// sending reads, deadlines for heads and bodies, room for others while dozens of
// clients trickle, kept connections, many connections of one address and the optional
// per-address cap, line ends and NUL bytes in heads and the texts of refusals.
#include "host/net/server/HostServer.h"
#include "tests/host/net/server/RawTlsClient.h"
#include "tests/host/support/LogCapture.h"
#include "tests/host/support/ProcessMemory.h"
#include "tests/host/support/TestCertificates.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using vantor::common::PluginDispatchHandler;
using vantor::common::PluginHttpRequest;
using vantor::common::PluginHttpResponse;
using vantor::server::HostServer;
using vantor::testing::RawTlsClient;
using namespace std::string_literals;

namespace {

// Answers 200 with the size and the start of the body it got.
class EchoRoute : public PluginDispatchHandler
{
public:
    bool canRouteRequest(PluginHttpRequest&) override { return true; }
    void service(PluginHttpRequest& request, PluginHttpResponse& response) override
    {
        response.status = 200;
        response.body = QByteArray::number(request.body.size()) + " " + request.body.left(16) + " token=" +
                        request.headers.value("auth-token");
    }
};

// How long a test waits for the server to let a connection go: a refusal's linger lasts
// up to 30 s while the client keeps sending.
constexpr int releaseWaitMs = 90000;

std::string chunk(std::string const& data)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

// A request sent as raw bytes and the status and body it must be answered with.
struct RawCase {
    const char* name;
    std::string request;
    int status;
    std::string body;
};

class HostServerConnectionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override
    {
        if (server)
            server->stop();
    }

    void startServer(HostServer::Options options)
    {
        auto const& certs = vantor::testing::TestCertificates::shared();
        options.certificatePath = certs.serverCertificate;
        options.keyPath = certs.serverKey;
        server.reset(new HostServer(options));
        server->addPluginDispatchHandler(std::make_shared<EchoRoute>());
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }

    std::unique_ptr<httplib::SSLClient> client()
    {
        std::unique_ptr<httplib::SSLClient> c(new httplib::SSLClient("127.0.0.1", server->port()));
        c->set_ca_cert_path(vantor::testing::TestCertificates::shared().serverCaCertificate.toStdString().c_str());
        c->enable_server_certificate_verification(true);
        c->set_connection_timeout(30, 0);
        c->set_read_timeout(30, 0);
        c->set_keep_alive(true);
        return c;
    }

    RawTlsClient::Answer raw(std::string const& request)
    {
        RawTlsClient connection;
        if (!connection.connect(server->port()) || !connection.send(request))
            return {};
        return connection.readAnswer();
    }

    // Sends the case's request on a connection of its own and checks the answer's
    // status and body; hands the answer back for further checks.
    RawTlsClient::Answer expectAnswer(RawCase const& c)
    {
        auto answer = raw(c.request);
        EXPECT_EQ(c.status, answer.status) << c.name;
        EXPECT_EQ(c.body, answer.body) << c.name;
        return answer;
    }

    std::unique_ptr<HostServer> server;
};

TEST_F(HostServerConnectionTest, OneBodyLimitHoweverTheBodyArrives)
{
    HostServer::Options options;
    options.maxBodyBytes = 64 * 1024;
    startServer(options);
    const std::string fits(60 * 1024, 'a');
    const std::string tooLarge(128 * 1024, 'b');

    // Chunked under the limit arrives whole; over it, 413 with the host's text.
    auto chunkedFits = client()->Post(
        "/any", [&fits](size_t, httplib::DataSink& sink) {
            for (size_t at = 0; at < fits.size(); at += 1000)
                sink.write(fits.data() + at, std::min<size_t>(1000, fits.size() - at));
            sink.done();
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunkedFits);
    EXPECT_EQ(200, chunkedFits->status);
    EXPECT_EQ("61440 aaaaaaaaaaaaaaaa token=", chunkedFits->body);

    const RawCase cases[] = {
        {"chunked over the limit",
         "POST /any HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(tooLarge) + "0\r\n\r\n", 413,
         "Payload too large."},
        {"length over the limit", "POST /any HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n", 413,
         "Payload too large."},
        {"two lengths", "POST /any HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400,
         "Bad request: invalid content length."},
        {"length not a number", "POST /any HTTP/1.1\r\nHost: x\r\nContent-Length: 1e3\r\n\r\nab", 400,
         "Bad request: invalid content length."},
        {"broken chunk", "POST /any HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
         "Bad request: unreadable body."},
        {"multipart chunks with a wrong line after the last",
         "POST /any HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
         "Transfer-Encoding: chunked\r\n\r\n3\r\n--b\r\n0\r\nde\r\n\r\n",
         400, "Bad request: unreadable body."},
    };
    for (auto const& c : cases) {
        auto answer = expectAnswer(c);
        EXPECT_NE(std::string::npos, answer.head.find("Connection: close")) << c.name;
    }

    // A compressed body is refused before anything decodes it, past the limit or not.
    auto compressed = client();
    compressed->set_compress(true);
    for (auto const& body : {std::string(8 * 1024 * 1024, '\0'), fits}) {
        auto answer = compressed->Post("/any", body, "application/octet-stream");
        ASSERT_TRUE(answer);
        EXPECT_EQ(415, answer->status);
        EXPECT_EQ("Unsupported media type.", answer->body);
    }
}

TEST_F(HostServerConnectionTest, AChunkedBodyOverTheLimitIsRefusedWithoutBeingHeld)
{
    HostServer::Options options;
    options.maxBodyBytes = 1024 * 1024;
    startServer(options);
    const long before = vantor::testing::ProcessMemory::peakResidentKiB();
    ASSERT_GT(before, 0);

    // Up to 128 MiB in chunks of 64 KiB; the client stops once the answer is there.
    RawTlsClient connection;
    ASSERT_TRUE(connection.connect(server->port()));
    ASSERT_TRUE(connection.send("POST /any HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string piece = chunk(std::string(64 * 1024, 'x'));
    int sent = 0;
    for (; sent < 2048 && !connection.hasInput(); ++sent)
        if (!connection.send(piece))
            break;
    auto answer = connection.readAnswer();
    EXPECT_EQ(413, answer.status);
    EXPECT_EQ("Payload too large.", answer.body);
    // The host's memory grew by far less than the body sent (several times the limit).
    const long grown = vantor::testing::ProcessMemory::peakResidentKiB() - before;
    std::cout << sent << " chunks of 64 KiB sent; peak RSS grew by " << grown << " KiB" << std::endl;
    EXPECT_GE(sent, 16);
    EXPECT_LT(sent, 2048);
    EXPECT_LT(grown, 32 * 1024);

    // The server still serves.
    auto next = client()->Post("/any", "[]", "application/json");
    ASSERT_TRUE(next);
    EXPECT_EQ(200, next->status);
}

// A client that writes its whole request before it reads (as simple clients do) gets
// the refusal of its body, however large and however slowly it comes: the server reads
// and drops the rest before it closes instead of resetting the connection under it.
TEST_F(HostServerConnectionTest, AClientStillSendingARefusedBodyReadsTheRefusal)
{
    HostServer::Options options;
    options.maxBodyBytes = 64 * 1024;
    startServer(options);
    const std::string piece(64 * 1024, 'z');
    struct Case {
        const char* name;
        bool chunked;
        int pieces;
        int pauseMs; // between pieces: the pace of a slow client
    };
    const Case cases[] = {
        {"length, at once", false, 128, 0},
        {"length, slowly", false, 48, 60},
        {"chunked, at once", true, 128, 0},
        {"chunked, slowly", true, 48, 60},
    };
    for (auto const& c : cases) {
        RawTlsClient connection;
        ASSERT_TRUE(connection.connect(server->port())) << c.name;
        const std::string head =
            "POST /any HTTP/1.1\r\nHost: x\r\n" +
            (c.chunked ? "Transfer-Encoding: chunked\r\n"s
                       : "Content-Length: " + std::to_string(piece.size() * c.pieces) + "\r\n") +
            "\r\n";
        bool sent = connection.send(head);
        for (int i = 0; sent && i < c.pieces; ++i) {
            sent = connection.send(c.chunked ? chunk(piece) : piece);
            if (c.pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        }
        if (sent && c.chunked)
            sent = connection.send("0\r\n\r\n");
        EXPECT_TRUE(sent) << c.name << ": the server cut the connection while the body was sent";
        auto answer = connection.readAnswer();
        EXPECT_EQ(413, answer.status) << c.name;
        EXPECT_EQ("Payload too large.", answer.body) << c.name;
        EXPECT_NE(std::string::npos, answer.head.find("Connection: close")) << c.name;
        EXPECT_TRUE(connection.releasedByServer(releaseWaitMs)) << c.name;
    }
    // The server still serves.
    auto next = client()->Post("/any", "[]", "application/json");
    ASSERT_TRUE(next);
    EXPECT_EQ(200, next->status);
}

TEST_F(HostServerConnectionTest, TricklingClientsLeaveRoomForOthersAndAreDroppedAtTheHeaderDeadline)
{
    HostServer::Options options;
    options.maxConnectionsPerPeer = 0; // all of them come from 127.0.0.1
    options.headerTimeoutMs = 6000;
    startServer(options);

    const int slowCount = 64;
    std::vector<std::unique_ptr<RawTlsClient>> slow;
    for (int i = 0; i < slowCount; ++i) {
        slow.emplace_back(new RawTlsClient());
        ASSERT_TRUE(slow.back()->connect(server->port())) << i;
    }
    const std::string head = "POST /any HTTP/1.1\r\nHost: slow\r\nContent-Length: 2\r\n\r\n[]";
    std::size_t at = 0;
    // A client stops once something came back (the 408, the close alert).
    const auto trickle = [&] {
        for (auto& client : slow)
            if (!client->hasInput())
                client->send(head.substr(at % head.size(), 1));
        ++at;
    };
    trickle();

    // Three ordinary requests from another thread while the slow ones keep sending a
    // byte a second.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> statuses;
    bool done = false;
    std::thread ordinary([&] {
        auto c = client();
        for (int i = 0; i < 3; ++i) {
            auto result = c->Post("/any", "[1]", "application/json");
            std::lock_guard<std::mutex> lock(mutex);
            statuses.push_back(result ? result->status : -1);
        }
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    });
    int stillSlowWhenAnswered = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (int second = 0; second < 120 && !done; ++second) {
            if (changed.wait_for(lock, std::chrono::seconds(1), [&] { return done; }))
                break;
            lock.unlock();
            trickle();
            lock.lock();
        }
    }
    ordinary.join();
    for (auto& client : slow)
        stillSlowWhenAnswered += client->hasInput() ? 0 : 1;
    EXPECT_EQ((std::vector<int>{200, 200, 200}), statuses);
    std::cout << stillSlowWhenAnswered << " of " << slowCount << " slow clients were still sending at the answers"
              << std::endl;

    // They keep trickling; each is dropped once its head is late, and let go (bounded
    // wait: a linger lasts up to 30 s).
    int dropped = 0;
    for (int second = 0; second < 120 && dropped < slowCount; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the pace of the slow clients
        trickle();
        dropped = 0;
        for (auto& client : slow)
            dropped += client->releasedByServer() ? 1 : 0;
    }
    EXPECT_EQ(slowCount, dropped);
    for (auto& client : slow)
        if (!client->received().empty()) {
            EXPECT_EQ(0u, client->received().find("HTTP/1.1 408")) << client->received();
        }
}

TEST_F(HostServerConnectionTest, ABodyTricklingPastItsDeadlineIsAnswered408)
{
    HostServer::Options options;
    options.bodyTimeoutMs = 2000;
    startServer(options);
    RawTlsClient connection;
    ASSERT_TRUE(connection.connect(server->port()));
    ASSERT_TRUE(connection.send("POST /any HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n"));
    // A byte a second: each read comes well within the read time-out.
    for (int second = 0; second < 60 && !connection.hasInput(); ++second) {
        connection.send("a");
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the pace of the slow client
    }
    auto answer = connection.readAnswer();
    EXPECT_EQ(408, answer.status);
    EXPECT_EQ("Request timeout.", answer.body);
    EXPECT_TRUE(connection.releasedByServer(releaseWaitMs));
}

TEST_F(HostServerConnectionTest, AKeptConnectionServesManyRequestsUntilItIsIdle)
{
    HostServer::Options options;
    options.keepAliveTimeoutMs = 500;
    startServer(options);
    RawTlsClient connection;
    ASSERT_TRUE(connection.connect(server->port()));
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(connection.send("POST /any HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n[]")) << i;
        auto answer = connection.readAnswer();
        ASSERT_EQ(200, answer.status) << i;
        ASSERT_EQ(std::string::npos, answer.head.find("Connection: close")) << i;
    }
    // Two requests sent at once get their answers in order on the same connection.
    ASSERT_TRUE(connection.send("GET /one HTTP/1.1\r\nHost: x\r\n\r\nPOST /two HTTP/1.1\r\nHost: x\r\n"
                                "Content-Length: 3\r\n\r\n[2]"));
    EXPECT_EQ("0  token=", connection.readAnswer().body);
    EXPECT_EQ("3 [2] token=", connection.readAnswer().body);
    // Idle, it is closed by the server.
    EXPECT_TRUE(connection.releasedByServer(releaseWaitMs));
}

// Fifty clients behind one address (a terminal server, NAT), each keeping its
// connection for many requests, are all served with the default settings.
TEST_F(HostServerConnectionTest, ManyKeptConnectionsOfOneAddressAreServedByDefault)
{
    vantor::testing::LogCapture capture;
    startServer(HostServer::Options());
    const int clients = 50;
    std::vector<std::unique_ptr<RawTlsClient>> connections;
    for (int i = 0; i < clients; ++i) {
        connections.emplace_back(new RawTlsClient());
        ASSERT_TRUE(connections.back()->connect(server->port())) << i;
    }
    for (int round = 0; round < 3; ++round) {
        for (auto& connection : connections)
            ASSERT_TRUE(connection->send("POST /import HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n[]"));
        for (int i = 0; i < clients; ++i) {
            auto answer = connections[i]->readAnswer();
            ASSERT_EQ(200, answer.status) << "client " << i << ", round " << round;
            ASSERT_EQ(std::string::npos, answer.head.find("Connection: close")) << i;
        }
    }
    EXPECT_EQ(0, capture.count(QStringLiteral("refused"), QtWarningMsg));
}

// Over a cap that is set, a connection gets an answer it can act on, and the host says
// so once (not once per connection).
TEST_F(HostServerConnectionTest, ConnectionsOverASetCapAreAnswered503AndLoggedOnce)
{
    vantor::testing::LogCapture capture;
    HostServer::Options options;
    options.maxConnectionsPerPeer = 3;
    startServer(options);
    std::vector<std::unique_ptr<RawTlsClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.emplace_back(new RawTlsClient());
        ASSERT_TRUE(held.back()->connect(server->port())) << i;
        ASSERT_TRUE(held.back()->send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(200, held.back()->readAnswer().status) << i;
    }
    const std::string requests[] = {"GET /x HTTP/1.1\r\nHost: x\r\n\r\n",
                                    "POST /import HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n[]"};
    for (auto const& request : requests) {
        RawTlsClient refused;
        ASSERT_TRUE(refused.connect(server->port()));
        ASSERT_TRUE(refused.send(request));
        auto answer = refused.readAnswer();
        EXPECT_EQ(503, answer.status) << request;
        EXPECT_EQ("Too many connections.", answer.body);
        EXPECT_NE(std::string::npos, answer.head.find("\r\nRetry-After: ")) << answer.head;
        EXPECT_NE(std::string::npos, answer.head.find("\r\nConnection: close\r\n")) << answer.head;
        EXPECT_TRUE(refused.releasedByServer(releaseWaitMs));
    }
    EXPECT_EQ(1, capture.count(QStringLiteral("connection from 127.0.0.1 refused"), QtWarningMsg));
    EXPECT_EQ(1, capture.count(QStringLiteral("holds 3 connections"), QtWarningMsg));

    // The held connections go on; once one closes, another connection of the address
    // is served (the server notices the close on its own time: tried again until then,
    // bounded).
    ASSERT_TRUE(held.front()->send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(200, held.front()->readAnswer().status);
    held.pop_back();
    int status = 0;
    for (int attempt = 0; attempt < 200 && status != 200; ++attempt) {
        RawTlsClient again;
        if (again.connect(server->port()) && again.send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n"))
            status = again.readAnswer().status;
    }
    EXPECT_EQ(200, status);
    EXPECT_EQ(1, capture.count(QStringLiteral("refused"), QtWarningMsg));
}

TEST_F(HostServerConnectionTest, MalformedRequestsGetTheHostsShortTexts)
{
    startServer(HostServer::Options());
    const RawCase cases[] = {
        {"NUL in a header value",
         "POST /any HTTP/1.1\r\nHost: x\r\nauth-token: good\0evil\r\nContent-Length: 2\r\n\r\n[]"s, 400,
         "Bad request: invalid header."},
        {"encoded NUL in a header value",
         "GET /any HTTP/1.1\r\nHost: x\r\nauth-token: good%00evil\r\n\r\n", 400, "Bad request: invalid header."},
        {"line break in the path", "GET /a%0d%0aX:y HTTP/1.1\r\nHost: x\r\n\r\n", 404, "Not found"},
        {"broken request line", "GARBAGE\r\nHost: x\r\n\r\n", 400, "Bad request"},
        {"URI too long", "GET /" + std::string(9000, 'u') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414, "URI too long."},
        {"head without end", "GET / HTTP/1.1\r\nX-Long: " + std::string(64 * 1024, 'h'), 431,
         "Request header fields too large."},
        // A lone LF ends a line as CRLF does; the body is taken as it came.
        {"bare LF line ends", "POST /any HTTP/1.1\nHost: x\nauth-token: lf\nContent-Length: 5\n\na\nb\rc", 200,
         "5 a\nb\rc token=lf"},
        {"CRLF and bare LF mixed", "GET /any HTTP/1.1\r\nHost: x\nauth-token: mixed\r\n\n", 200, "0  token=mixed"},
        // A CR that ends no line could be a line end to one reader and not to another.
        {"lone CR in a header", "GET /any HTTP/1.1\r\nHost: x\rauth-token: evil\r\n\r\n", 400,
         "Bad request: invalid line end."},
        {"lone CR in the request line", "GET /any\r HTTP/1.1\r\nHost: x\r\n\r\n", 400,
         "Bad request: invalid line end."},
        {"lone CR before the end", "GET /any HTTP/1.1\r\nHost: x\r\r\n\r\n", 400, "Bad request: invalid line end."},
        // Answered without waiting for a body the request does not have (or for the
        // client's close), and with the body the library reads.
        {"DELETE without a body", "DELETE /any HTTP/1.1\r\nHost: x\r\nauth-token: d\r\n\r\n", 200, "0  token=d"},
        {"empty body by its length", "POST /any HTTP/1.1\r\nHost: x\r\nauth-token: e\r\nContent-Length: 0\r\n\r\n",
         200, "0  token=e"},
        {"length percent-encoded", "PUT /any HTTP/1.1\r\nHost: x\r\nauth-token: p\r\nContent-Length: %32\r\n\r\n[]", 200,
         "2 [] token=p"},
        {"method after a space", " POST /any HTTP/1.1\r\nHost: x\r\nauth-token: s\r\nContent-Length: 2\r\n\r\n[]", 200,
         "2 [] token=s"},
    };
    for (auto const& c : cases)
        expectAnswer(c);
    // A body on a GET is not read as the next request: the connection closes after the
    // answer.
    RawTlsClient smuggler;
    const std::string inner = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_TRUE(smuggler.connect(server->port()));
    ASSERT_TRUE(smuggler.send("GET /first HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(inner.size()) +
                              "\r\n\r\n" + inner));
    EXPECT_EQ(200, smuggler.readAnswer().status);
    EXPECT_TRUE(smuggler.releasedByServer(releaseWaitMs));
    EXPECT_EQ(std::string::npos, smuggler.received().find("HTTP/1.1", 1)) << smuggler.received();

    // Requests with bare LF line ends follow one another on a kept connection.
    RawTlsClient lf;
    ASSERT_TRUE(lf.connect(server->port()));
    ASSERT_TRUE(lf.send("POST /one HTTP/1.1\nHost: x\nContent-Length: 2\n\n[]GET /two HTTP/1.1\nHost: x\n\n"));
    EXPECT_EQ("2 [] token=", lf.readAnswer().body);
    EXPECT_EQ("0  token=", lf.readAnswer().body);

    // A token without NUL is taken as it is.
    auto good = raw("GET /any HTTP/1.1\r\nHost: x\r\nauth-token: good\r\n\r\n");
    EXPECT_EQ("0  token=good", good.body);
}

// Requests whose body another reader (a proxy in front) could frame otherwise are
// refused at once, or answered and closed; the request sent right behind one is never
// answered. The server's deadlines are far beyond what the client waits for its answer,
// so an answer that comes was not waited for.
TEST_F(HostServerConnectionTest, RequestsFramedOtherwiseElsewhereAreRefusedAtOnceOrClosedAfter)
{
    HostServer::Options options;
    options.headerTimeoutMs = options.bodyTimeoutMs = options.readTimeoutMs = 300000;
    options.keepAliveTimeoutMs = 300000;
    startServer(options);
    const int answerMs = 60000;
    const std::string chunked = chunk("[1]") + "0\r\n\r\n";
    const std::string post = "POST /any HTTP/1.1\r\nHost: x\r\n";
    const std::string te = "Transfer-Encoding: chunked\r\n\r\n";
    const std::string badHeader = "Bad request: invalid header.";
    const std::string badLine = "Bad request: invalid line end.";
    const std::string badCoding = "Bad request: invalid transfer encoding.";
    const std::string badChunks = "Bad request: unreadable body.";
    const std::string tooLarge = "Request header fields too large.";
    // Three fields, each within what the library takes of one line, past the limit together.
    std::string bigFields;
    for (int i = 0; i < 3; ++i)
        bigFields += "X-Big-" + std::to_string(i) + ": " + std::string(6 * 1024, 'b') + "\r\n";
    const RawCase cases[] = {
        {"whitespace before the colon", post + "Content-Length : 2\r\n\r\n[]", 400, badHeader},
        {"whitespace before the colon on a GET", "GET /any HTTP/1.1\r\nHost: x\r\nauth-token\t: t\r\n\r\n", 400,
         badHeader},
        {"unknown coding before chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked, 501,
         "Transfer encoding not implemented."},
        {"unknown coding beside a length",
         "PUT /any HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\nContent-Length: 2\r\n\r\n[]", 501,
         "Transfer encoding not implemented."},
        {"chunked not last", post + "Transfer-Encoding: chunked, identity\r\n\r\n" + chunked, 400, badCoding},
        // Fields of one name are one list.
        {"chunked, then gzip in a second field", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n" + chunked,
         400, badCoding},
        {"chunked, then identity in a second field",
         post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + chunked, 400, badCoding},
        {"gzip, then chunked in a second field",
         post + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, 501,
         "Transfer encoding not implemented."},
        // Folded lines, and a whitespace-led line right after the request line.
        {"whitespace-led line after the request line",
         "POST /any HTTP/1.1\r\n Transfer-Encoding: chunked\r\nHost: x\r\n\r\n" + chunked, 400, badLine},
        {"folded field", post + "X-A: b\r\n\tTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n[]", 400,
         badLine},
        {"folded field on a GET", "GET /any HTTP/1.1\r\nHost: x\r\nauth-token: a\r\n b\r\n\r\n", 400, badLine},
        // Chunk sizes other than hex digits before an optional extension.
        {"chunk size with 0x", post + te + "0x3\r\n[1]\r\n0\r\n\r\n", 400, badChunks},
        {"chunk size with a sign", post + te + "+3\r\n[1]\r\n0\r\n\r\n", 400, badChunks},
        {"chunk size after a space", post + te + " 3\r\n[1]\r\n0\r\n\r\n", 400, badChunks},
        {"chunk size with bytes after it", post + te + "3zz\r\n[1]\r\n0\r\n\r\n", 400, badChunks},
        // Chunk data not followed by CRLF.
        {"chunk data not followed by CRLF", post + te + "2\r\n[]XX0\r\n\r\n", 400, badChunks},
        {"chunk data followed by a bare LF", post + te + "2\r\n[]\n0\r\n\r\n", 400, badChunks},
        // A content coding: nothing is decoded.
        {"gzip content coding", post + "Content-Encoding: gzip\r\nContent-Length: 2\r\n\r\n[]", 415,
         "Unsupported media type."},
        // Header fields past their limit (within what the reader takes of a head), or
        // holding a NUL byte, with a body or without one.
        {"header fields too large on a POST", post + bigFields + "Content-Length: 2\r\n\r\n[]", 431, tooLarge},
        {"header fields too large on a GET", "GET /any HTTP/1.1\r\nHost: x\r\n" + bigFields + "\r\n", 431, tooLarge},
        {"header fields too large on an OPTIONS", "OPTIONS /any HTTP/1.1\r\nHost: x\r\n" + bigFields + "\r\n", 431,
         tooLarge},
        {"NUL in a header on a GET", "GET /any HTTP/1.1\r\nHost: x\r\nauth-token: a\0b\r\n\r\n"s, 400, badHeader},
        {"NUL in a header on an OPTIONS", "OPTIONS /any HTTP/1.1\r\nHost: x\r\nX-A: a\0b\r\n\r\n"s, 400, badHeader},
    };
    const std::string next = "GET /next HTTP/1.1\r\nHost: x\r\n\r\n";
    // All at once, each on a connection the client keeps open and with a request behind
    // it; then each is let go as after any refusal, the request behind it unanswered.
    std::vector<std::unique_ptr<RawTlsClient>> connections;
    for (auto const& c : cases) {
        connections.emplace_back(new RawTlsClient());
        ASSERT_TRUE(connections.back()->connect(server->port())) << c.name;
        ASSERT_TRUE(connections.back()->send(c.request + next)) << c.name;
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
        auto answer = connections[i]->readAnswer(answerMs);
        EXPECT_EQ(cases[i].status, answer.status) << cases[i].name;
        EXPECT_EQ(cases[i].body, answer.body) << cases[i].name;
        EXPECT_NE(std::string::npos, answer.head.find("Connection: close")) << cases[i].name;
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
        EXPECT_TRUE(connections[i]->releasedByServer(releaseWaitMs)) << cases[i].name;
        EXPECT_EQ(std::string::npos, connections[i]->received().find("HTTP/1.", 1)) << cases[i].name;
    }

    // What every reader frames alike stays served on a kept connection: chunked in any
    // letter case, chunk extensions (with whitespace before the ';'), whitespace after a
    // chunk size, the identity content coding and a field of empty elements, repeated
    // equal lengths, bare LF line ends in the head.
    RawTlsClient kept;
    ASSERT_TRUE(kept.connect(server->port()));
    const std::string accepted[] = {
        post + "transfer-encoding: CHUNKED\r\n\r\n" + chunked,
        post + te + "3;name=value\r\n[1]\r\n0;last\r\n\r\n",
        post + te + "03 ;a=\"b\"\r\n[1]\r\n0\r\n\r\n",
        post + te + "3 \r\n[1]\r\n0\r\n\r\n",
        post + "Content-Encoding: identity\r\nContent-Length: 3\r\n\r\n[1]",
        post + "Content-Encoding: ,\r\nContent-Length: 3\r\n\r\n[1]",
        post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\n[1]",
        "POST /any HTTP/1.1\nHost: x\nTransfer-Encoding: chunked\n\n" + chunked,
    };
    for (auto const& request : accepted) {
        ASSERT_TRUE(kept.send(request));
        auto answer = kept.readAnswer(answerMs);
        EXPECT_EQ(200, answer.status) << request;
        EXPECT_EQ("3 [1] token=", answer.body) << request;
        EXPECT_EQ(std::string::npos, answer.head.find("Connection: close")) << request;
    }

    // Answered, then the connection closes; what follows on it (a request to another
    // reader's eyes) is not served: a length beside chunked (read as chunked), and
    // HTTP/1.0 with a transfer coding, even when it asks to keep the connection (in
    // any letter case), also when its route refuses it.
    const std::string keepAlive10 = "HTTP/1.0\r\nHost: x\r\nConnection: Keep-Alive\r\n" + te + chunked;
    const RawCase closedAfter[] = {
        {"a length beside chunked", post + "Content-Length: 5\r\n" + te + chunked, 200, "3 [1] token="},
        {"HTTP/1.0 chunked, keep-alive", "POST /any HTTP/1.0\r\nHost: x\r\nConnection: keep-alive\r\n" + te + chunked,
         200, "3 [1] token="},
        {"HTTP/1.0 chunked, Keep-Alive", "POST /any " + keepAlive10, 200, "3 [1] token="},
        {"HTTP/1.0 chunked PUT, Keep-Alive", "PUT /any " + keepAlive10, 200, "3 [1] token="},
        {"HTTP/1.0 chunked, Keep-Alive, refused", "POST /api/none/call " + keepAlive10, 404, "Service not found"},
    };
    for (auto const& c : closedAfter) {
        RawTlsClient connection;
        ASSERT_TRUE(connection.connect(server->port())) << c.name;
        ASSERT_TRUE(connection.send(c.request + "GET /second HTTP/1.1\r\nHost: x\r\n\r\n")) << c.name;
        auto answer = connection.readAnswer(answerMs);
        EXPECT_EQ(c.status, answer.status) << c.name;
        EXPECT_EQ(c.body, answer.body) << c.name;
        EXPECT_NE(std::string::npos, answer.head.find("Connection: close")) << c.name;
        EXPECT_TRUE(connection.releasedByServer(releaseWaitMs)) << c.name;
        EXPECT_EQ(std::string::npos, connection.received().find("HTTP/1.", 1)) << c.name << ": " << connection.received();
    }
}

TEST_F(HostServerConnectionTest, StoppingEndsWaitingConnections)
{
    HostServer::Options options;
    options.keepAliveTimeoutMs = 600000;
    options.headerTimeoutMs = 600000;
    startServer(options);
    RawTlsClient idle, partial;
    ASSERT_TRUE(idle.connect(server->port()));
    ASSERT_TRUE(partial.connect(server->port()));
    ASSERT_TRUE(idle.send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(200, idle.readAnswer().status);
    ASSERT_TRUE(partial.send("GET /x HTTP/1.1\r\n"));
    server->stop(); // returns: neither connection holds it
    EXPECT_TRUE(idle.releasedByServer(releaseWaitMs));
    EXPECT_TRUE(partial.releasedByServer(releaseWaitMs));
}

} // namespace
