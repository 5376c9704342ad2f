// The host's HTTPS server over loopback: remote calls to a dispatcher, plug-in routes,
// limits, and exactly one answer per request.
#include "host/net/server/HostServer.h"
#include "tests/host/support/TestCertificates.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QTcpSocket>

#include <atomic>
#include <mutex>
#include <stdexcept>

using vantor::common::PluginDispatchHandler;
using vantor::common::PluginHttpRequest;
using vantor::common::PluginHttpResponse;
using vantor::server::HostServer;
using vantor::server::HTTPStatusCode;
using vantor::server::IDispatcher;

namespace {

// A dispatcher that records its calls and answers as told.
class RecordingDispatcher : public IDispatcher
{
public:
    // meta_ is not declared in this class, yet this class creates the object it points to and
    // deletes it in the destructor; the last test connects to its signals through meta().
    RecordingDispatcher() { meta_ = new vantor::server::details::IDispatcherMeta(); }
    ~RecordingDispatcher() override { delete meta_; }

    bool canDispatch(QString const& verb, QString const& method) override
    {
        // Only POST is taken, and the method "unknown" is refused. The host answers the refused
        // method with 404 "Method not found", and a GET to the same path also gets 404.
        return verb == QLatin1String("POST") && method != QLatin1String("unknown");
    }

    // Every call is recorded before anything else happens, even for the methods that then stay
    // silent or throw. The test thread reads these fields while it holds the same mutex.
    void doDispatch(QString const& authToken, QString const& method, QString const& body,
                    std::experimental::optional<QUuid> requestId, std::experimental::optional<int> companyId,
                    Responder responder) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lastToken = authToken;
            lastMethod = method;
            lastBody = body;
            lastRequestId = requestId;
            lastCompanyId = companyId;
        }
        // The responder is never called here, so the host must answer by itself: the test expects
        // 500 "Internal server error."
        if (method == QLatin1String("silent"))
            return;
        // The exception leaves doDispatch, and the host has to turn it into the same 500 that a
        // silent method gets.
        if (method == QLatin1String("throws"))
            throw std::runtime_error("broken");
        // Only the first answer may reach the client. The test expects 200 with {"first": 1}, so
        // the second call must be dropped.
        if (method == QLatin1String("twice")) {
            responder(HTTPStatusCode::OK, QStringLiteral("{\"first\": 1}"));
            responder(HTTPStatusCode::InternalServerError, QStringLiteral("second"));
            return;
        }
        // Echoes the method name, so a call to getConfig is answered with {"echo": "getConfig"}.
        responder(HTTPStatusCode::OK, QStringLiteral("{\"echo\": \"%1\"}").arg(method));
    }

    void initSignalConnections() override {}

    // Guards the five last* fields below. They stay empty until the first call, and a fresh
    // dispatcher is made on each startServer.
    std::mutex mutex;
    QString lastToken, lastMethod, lastBody;
    std::experimental::optional<QUuid> lastRequestId;
    std::experimental::optional<int> lastCompanyId;
};

// A route for paths under its prefix; it answers with the headers it saw.
class PrefixRoute : public PluginDispatchHandler
{
public:
    PrefixRoute(QByteArray prefix, int status) : prefix_(std::move(prefix)), status_(status) {}
    // The match is a plain prefix test, so "/plugin" also matches every "/plugin/a..." path; which
    // route wins depends on the order of registration.
    bool canRouteRequest(PluginHttpRequest& request) override { return request.path.startsWith(prefix_); }
    void service(PluginHttpRequest& request, PluginHttpResponse& response) override
    {
        // Counted before the checks below, so a call that throws or leaves the response empty
        // still counts; the coded-bodies test expects zero.
        ++calls;
        // Throws an int rather than a std::exception, so the host must catch any type; the test
        // expects 500.
        if (request.path.endsWith("/throw"))
            throw 42;
        // Leaves the response as it was. The host must see that nothing was set and answer 500
        // itself.
        if (request.path.endsWith("/none"))
            return;
        response.status = status_;
        // The test sends AUTH-TOKEN and expects token=t1 here. A request without the header yields
        // "token=" with nothing after it.
        response.body = prefix_ + " " + request.verb + " token=" + request.headers.value("auth-token") +
                        " body=" + request.body;
    }

    // Atomic because the server increments it while the test thread reads it.
    std::atomic<int> calls{0};

private:
    QByteArray prefix_;
    int status_;
};

class HostServerTest : public ::testing::Test
{
protected:
    // Each test starts with default options. A test that needs other options calls startServer
    // again, which replaces this server.
    void SetUp() override { startServer(HostServer::Options()); }
    void TearDown() override { server->stop(); }

    // Certificate and key are set even when plain is true; plain only switches plainHttp on.
    void startServer(HostServer::Options options, bool plain = false)
    {
        auto const& certs = vantor::testing::TestCertificates::shared();
        options.certificatePath = certs.serverCertificate;
        options.keyPath = certs.serverKey;
        options.plainHttp = plain;
        // The running server is stopped before reset replaces it, so a restart with new options
        // never leaves two servers listening.
        if (server)
            server->stop();
        server.reset(new HostServer(options));
        dispatcher = std::make_shared<RecordingDispatcher>();
        server->registerDispatcher(QStringLiteral("TestService"), dispatcher);
        // "/plugin/a" is registered before "/plugin", so paths under /plugin/a reach this route
        // with status 200. Its calls counter is kept in route.
        route = std::make_shared<PrefixRoute>("/plugin/a", 200);
        server->addPluginDispatchHandler(route);
        server->addPluginDispatchHandler(std::make_shared<PrefixRoute>("/plugin", 202));
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }

    std::unique_ptr<httplib::SSLClient> client()
    {
        // A new client is built for each request, so no connection is reused. This matters where
        // the server answers with Connection: close.
        std::unique_ptr<httplib::SSLClient> c(new httplib::SSLClient("127.0.0.1", server->port()));
        c->set_ca_cert_path(vantor::testing::TestCertificates::shared().serverCaCertificate.toStdString().c_str());
        c->enable_server_certificate_verification(true);
        return c;
    }

    httplib::Result post(std::string const& path, std::string const& body, httplib::Headers headers = {})
    {
        // Every post is sent as application/json, including the bodies for plug-in routes.
        return client()->Post(path.c_str(), headers, body, "application/json");
    }

    std::unique_ptr<HostServer> server;
    std::shared_ptr<RecordingDispatcher> dispatcher;
    std::shared_ptr<PrefixRoute> route;
};

TEST_F(HostServerTest, RemoteCallReachesTheDispatcherWithItsHeaders)
{
    const QUuid id = QUuid::createUuid();
    // The header names come in three different cases, and all three must reach the dispatcher. The
    // company id "7" arrives there as the integer 7.
    auto result = post("/api/TestService/getConfig", "{\"x\": 1}",
                       {{"Auth-Token", "secret-token"}, {"REQUEST-ID", id.toString().toStdString()}, {"company-id", "7"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(200, result->status);
    EXPECT_EQ("{\"echo\": \"getConfig\"}", result->body);
    std::lock_guard<std::mutex> lock(dispatcher->mutex);
    EXPECT_EQ(QStringLiteral("secret-token"), dispatcher->lastToken);
    EXPECT_EQ(QStringLiteral("{\"x\": 1}"), dispatcher->lastBody);
    ASSERT_TRUE(bool(dispatcher->lastRequestId));
    EXPECT_EQ(id, *dispatcher->lastRequestId);
    ASSERT_TRUE(bool(dispatcher->lastCompanyId));
    EXPECT_EQ(7, *dispatcher->lastCompanyId);
}

TEST_F(HostServerTest, RemoteCallAnswersOfTheHost)
{
    struct Case {
        std::string path;
        httplib::Headers headers;
        int status;
        std::string body;
    } cases[] = {
        {"/api/Nobody/getConfig", {}, 404, "Service not found"},
        {"/api/TestService/unknown", {}, 404, "Method not found"},
        {"/api/TestService/silent", {}, 500, "Internal server error."},
        {"/api/TestService/throws", {}, 500, "Internal server error."},
        {"/api/TestService/twice", {}, 200, "{\"first\": 1}"},
        {"/api/TestService/getConfig", {{"request-id", "not-a-uuid"}}, 400, "Bad request: invalid request id."},
        {"/api/TestService/getConfig", {{"company-id", "x1"}}, 400, "Bad request: invalid company id."},
    };
    // Each case is checked for both status and body; the path is streamed so a failure names its
    // case.
    for (auto const& c : cases) {
        auto result = post(c.path, "{}", c.headers);
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(c.status, result->status) << c.path;
        EXPECT_EQ(c.body, result->body) << c.path;
    }
    // A GET is no remote call the dispatcher takes.
    auto result = client()->Get("/api/TestService/getConfig");
    ASSERT_TRUE(result);
    EXPECT_EQ(404, result->status);
}

TEST_F(HostServerTest, OtherPathsGoToThePluginRoutesInRegistrationOrder)
{
    auto first = post("/plugin/a/x", "[1]", {{"AUTH-TOKEN", "t1"}});
    ASSERT_TRUE(first);
    EXPECT_EQ(200, first->status);
    EXPECT_EQ("/plugin/a POST token=t1 body=[1]", first->body);

    // /plugin/b does not start with /plugin/a, so the second route answers with 202. The query
    // string is absent from the echoed text, and a GET here carries no token and no body.
    auto second = client()->Get("/plugin/b?q=1");
    ASSERT_TRUE(second);
    EXPECT_EQ(202, second->status);
    EXPECT_EQ("/plugin GET token= body=", second->body);

    // A route that throws, or one that sets nothing, both give the host's 500 with the same fixed
    // body.
    for (auto path : {"/plugin/x/none", "/plugin/x/throw"}) {
        auto result = post(path, "");
        ASSERT_TRUE(result);
        EXPECT_EQ(500, result->status) << path;
        EXPECT_EQ("Internal server error.", result->body) << path;
    }
    // No route claims the path, so the host answers 404.
    auto none = post("/elsewhere", "");
    ASSERT_TRUE(none);
    EXPECT_EQ(404, none->status);
    // Four parts under /api are no remote call: the plug-in routes get them.
    auto deep = post("/api/TestService/getConfig/more", "");
    ASSERT_TRUE(deep);
    // Neither plug-in prefix matches "/api/...", so the host's own 404 "Not found" comes back.
    EXPECT_EQ(404, deep->status);
    EXPECT_EQ("Not found", deep->body);
}

TEST_F(HostServerTest, LimitsOnHeadersAndBody)
{
    HostServer::Options options;
    options.maxHeaderBytes = 2048;
    options.maxBodyBytes = 1024;
    startServer(options);

    httplib::Headers many;
    // Each header line is about 114 bytes: a 10- or 11-character name, ": ", a 100-byte value and
    // CRLF. Forty of them make about 4.5 KB, over the 2048-byte limit, so the answer is 431.
    for (int i = 0; i < 40; ++i)
        many.emplace("x-filler-" + std::to_string(i), std::string(100, 'a'));
    auto headers = post("/plugin/a", "[]", many);
    ASSERT_TRUE(headers);
    EXPECT_EQ(431, headers->status);

    // 4096 bytes exceed maxBodyBytes of 1024, so the answer is 413.
    auto body = post("/plugin/a", std::string(4096, ' '));
    if (body) { // the server may also close the connection before it read the body
        EXPECT_EQ(413, body->status);
    }

    // 1000 bytes stay under the 1024 limit, so the route answers normally.
    auto fits = post("/plugin/a", std::string(1000, ' '));
    ASSERT_TRUE(fits);
    EXPECT_EQ(200, fits->status);
}

// A body in a content coding is refused before anything decodes it, on every route and
// method, with a token or without: 15 MiB of zeros sent as 15 KiB reach no handler, and
// bytes that no decoder takes are refused for their coding, not as an unreadable body
// (the answer a decoder's failure would give). What a flood of such bodies costs in
// memory is measured by bench_server_coded_bodies.
TEST_F(HostServerTest, CodedBodiesAreRefusedBeforeAnythingDecodesThem)
{
    // qCompress puts a 4-byte length in front of the zlib stream, and mid(4) strips it. That
    // leaves 15 MiB of zeros as a stream the assert holds under 64 KiB.
    const QByteArray zlib = qCompress(QByteArray(15 * 1024 * 1024, '\0'), 9).mid(4);
    ASSERT_LT(zlib.size(), 64 * 1024);
    const std::string zeros(zlib.constData(), static_cast<std::size_t>(zlib.size()));
    const std::string undecodable = "\xff\xfe no coding takes these bytes \x01\x02\x03";
    for (const char* coding : {"gzip", "deflate", "br", "x-unknown", "gzip, identity"}) {
        for (const char* path : {"/api/TestService/saveConfig", "/plugin/a/workers"}) {
            // kind 0 sends the zeros without a token, kind 1 sends them with a token, and kind 2
            // sends the undecodable bytes. That makes 5 codings × 2 paths × 3 kinds = 30 requests.
            for (int kind = 0; kind < 3; ++kind) {
                const bool token = kind == 1;
                httplib::Headers headers = {{"Content-Encoding", coding}};
                if (token)
                    headers.emplace("auth-token", "valid-token");
                auto result = post(path, kind == 2 ? undecodable : zeros, headers);
                const std::string name = std::string(coding) + " " + path +
                                         (token ? " with a token" : kind == 2 ? " undecodable" : "");
                ASSERT_TRUE(result) << name;
                EXPECT_EQ(415, result->status) << name;
                EXPECT_EQ("Unsupported media type.", result->body) << name;
                // The refusal names identity as the only accepted coding and closes the
                // connection.
                EXPECT_EQ("identity", result->get_header_value("Accept-Encoding")) << name;
                EXPECT_EQ("close", result->get_header_value("Connection")) << name;
            }
        }
    }
    // A GET with a coding header but no body is refused the same way.
    auto get = client()->Get("/plugin/a/workers", {{"Content-Encoding", "gzip"}, {"auth-token", "valid-token"}});
    ASSERT_TRUE(get);
    EXPECT_EQ(415, get->status);
    EXPECT_EQ("identity", get->get_header_value("Accept-Encoding"));
    // No handler was reached: the route was never entered, and the dispatcher made by SetUp
    // recorded no method.
    EXPECT_EQ(0, route->calls.load());
    {
        std::lock_guard<std::mutex> lock(dispatcher->mutex);
        EXPECT_TRUE(dispatcher->lastMethod.isEmpty()) << dispatcher->lastMethod.toStdString();
    }

    // Identity alone is no coding: read as it is.
    auto identity = post("/plugin/a/workers", "[1]", {{"Content-Encoding", "Identity"}});
    ASSERT_TRUE(identity);
    EXPECT_EQ(200, identity->status);
    EXPECT_EQ("/plugin/a POST token= body=[1]", identity->body);
}

TEST_F(HostServerTest, AStalledClientIsDisconnectedAfterTheReadTimeOut)
{
    HostServer::Options options;
    // The read timeout of 200 ms is shorter than the keep-alive timeout of 1000 ms, so it is the
    // read timeout that closes the stalled request.
    options.readTimeoutMs = 200;
    options.keepAliveTimeoutMs = 1000;
    // Plain HTTP lets the raw socket write the request without TLS.
    startServer(options, true);

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Content-Length promises 10 bytes but only 2 are sent, so the server waits for a body that
    // never comes.
    socket.write("POST /plugin/a HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n12");
    socket.flush();
    // The server gives up on the missing body and closes the connection.
    bool closed = false;
    // Polls up to 100 times for 100 ms each, about 10 s in all, which is well beyond the 200 ms
    // timeout.
    for (int i = 0; i < 100 && !closed; ++i) {
        socket.waitForReadyRead(100);
        closed = socket.state() == QAbstractSocket::UnconnectedState;
    }
    EXPECT_TRUE(closed);
}

TEST_F(HostServerTest, PlainHttpOnlyWhenAskedAndBrokenCertificatesRefused)
{
    startServer(HostServer::Options(), true);
    httplib::Client plain("127.0.0.1", server->port());
    auto result = plain.Post("/plugin/a", "x", "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(200, result->status);
    EXPECT_TRUE(server->baseUrl().startsWith(QStringLiteral("http://")));

    HostServer::Options missing;
    // Default options leave both paths unset, so start fails.
    HostServer noCertificate(missing);
    EXPECT_FALSE(noCertificate.start());

    HostServer::Options swapped;
    // Key and certificate are swapped: both files exist, but neither can be loaded in the role it
    // is given.
    swapped.certificatePath = vantor::testing::TestCertificates::shared().serverKey;
    swapped.keyPath = vantor::testing::TestCertificates::shared().serverCertificate;
    HostServer broken(swapped);
    QString error;
    EXPECT_FALSE(broken.start(&error));
    // A failed start also has to fill in the error text.
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(HostServerTest, HostSignalsReachTheDispatcherMeta)
{
    QStringList seen;
    QObject::connect(dispatcher->meta(), &vantor::server::details::IDispatcherMeta::onClientDisconnected,
                     [&seen](QString token) { seen << QStringLiteral("disconnected ") + token; });
    QObject::connect(dispatcher->meta(), &vantor::server::details::IDispatcherMeta::onAsyncTaskCancelled,
                     [&seen](QUuid, QString token) { seen << QStringLiteral("cancelled ") + token; });
    QObject::connect(dispatcher->meta(), &vantor::server::details::IDispatcherMeta::onAsyncTaskTerminated,
                     [&seen](QUuid, QString token) { seen << QStringLiteral("terminated ") + token; });
    // Only a token is passed here, so this call is not tied to any one service.
    server->clientDisconnected(QStringLiteral("a"));
    EXPECT_TRUE(server->cancelTask(QStringLiteral("TestService"), QUuid::createUuid(), QStringLiteral("b")));
    EXPECT_TRUE(server->terminateTask(QStringLiteral("TestService"), QUuid::createUuid(), QStringLiteral("c")));
    // An unknown service gets false, and no signal is emitted for it.
    EXPECT_FALSE(server->cancelTask(QStringLiteral("Nobody"), QUuid::createUuid(), QStringLiteral("d")));
    // The list is checked right after the calls, so each signal must reach its lambda before its
    // call returns, and in the order of the calls.
    EXPECT_EQ((QStringList{"disconnected a", "cancelled b", "terminated c"}), seen);
}

} // namespace
