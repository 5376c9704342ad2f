// The session routes called directly: each answer of their failure table, and that a
// log-in answer carries a session and its expiry with the offset from UTC but the
// password appears in no log line; through the server over loopback TLS, how the log-ins
// of one address are slowed, and how the log-ins waiting for a password check are bounded
// and ordered, and how the clients of one address keep their places.
#include "host/programs/session/SessionRoutes.h"

#include "host/core/api/AuthorizationHelper.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/net/auth/LoginThrottle.h"
#include "host/net/auth/PasswordCheckGate.h"
#include "host/core/entity/Entities.h"
#include "host/net/server/HostServer.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/EntityService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/net/server/RawTlsClient.h"
#include "tests/host/support/Eventually.h"
#include "tests/host/support/LogCapture.h"
#include "tests/host/support/TestCertificates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace vantor;

namespace {

QStringList captured;

int adminId(std::shared_ptr<common::EntityService> const& es)
{
    return common::AuthorizationHelper::getAdmin(es, QStringLiteral("admin"))->getId();
}
void capture(QtMsgType, QMessageLogContext const&, QString const& message)
{
    captured << message;
}

// The administrator "admin" with the password, in a group that acts for every company.
void makeAdministrator(std::shared_ptr<common::EntityService> const& es, common::AuthenticationService& auth,
                       QString const& password)
{
    auth.createAdministrator(QStringLiteral("admin"), password);
    auto group = es->create<db::AdminGroup>();
    group->setName(QStringLiteral("Everyone"));
    group->save();
    es->link(db::RelationType::AdminGroupRelation, adminId(es), group->getId(), nullptr);
}

// The host's server over TLS with the test certificates, not started.
std::unique_ptr<server::HostServer> tlsServer(int keepAliveTimeoutMs)
{
    auto const& certificates = vantor::testing::TestCertificates::shared();
    server::HostServer::Options options;
    options.keepAliveTimeoutMs = keepAliveTimeoutMs;
    options.certificatePath = certificates.serverCertificate;
    options.keyPath = certificates.serverKey;
    return std::make_unique<server::HostServer>(options);
}

// A request over TLS from a loopback address, and its answer.
vantor::testing::RawTlsClient::Answer exchange(int port, std::string const& from, std::string const& request)
{
    vantor::testing::RawTlsClient client;
    vantor::testing::RawSocketOptions options;
    options.from = from.c_str();
    if (!client.connect(port, 20000, options))
        return {};
    client.send(request);
    return client.readAnswer();
}

// A log-in request of "admin"; close: the last on its connection.
std::string loginRequest(std::string const& password, bool close = true)
{
    const std::string body = R"({"userName": "admin", "password": ")" + password + R"("})";
    return "POST /session/login HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
           "Content-Length: " + std::to_string(body.size()) + (close ? "\r\nConnection: close" : "") + "\r\n\r\n" +
           body;
}

// A log-in of "admin" over TLS from a loopback address, on a connection of its own.
vantor::testing::RawTlsClient::Answer postLogin(int port, std::string const& from, std::string const& password)
{
    return exchange(port, from, loginRequest(password));
}

// A client over TLS from a loopback address on one connection it keeps: its log-ins go
// one after the other on it.
class KeptClient
{
public:
    ::testing::AssertionResult connect(int port, std::string const& from)
    {
        vantor::testing::RawSocketOptions options;
        options.from = from.c_str();
        if (client_.connect(port, 20000, options))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no connection from " << from;
    }
    vantor::testing::RawTlsClient::Answer logIn(std::string const& password)
    {
        if (!client_.send(loginRequest(password, false)))
            return {};
        return client_.readAnswer();
    }
    // A log-in on a thread of its own (one at a time).
    std::future<vantor::testing::RawTlsClient::Answer> post(std::string const& password)
    {
        return std::async(std::launch::async, [this, password] { return logIn(password); });
    }

private:
    vantor::testing::RawTlsClient client_;
};

// Holds the only place of a gate of one until released (at the latest when it goes):
// peers' log-ins wait in its line meanwhile.
class HeldGate
{
public:
    explicit HeldGate(common::PasswordCheckGate& gate)
        : gate_(gate), held_(std::async(std::launch::async, [this] {
            gate_.run([this] {
                entered_.set_value();
                release_.get_future().wait();
            });
        }))
    {
        entered_.get_future().wait();
    }
    ~HeldGate() { release(); }

    void release()
    {
        if (released_)
            return;
        released_ = true;
        release_.set_value();
        held_.get();
    }
    // Waits until the line holds this many log-ins, 30 s at most; past that, releases the
    // gate, so that the log-ins waiting are answered before the test ends.
    ::testing::AssertionResult awaitLine(int waiters)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (gate_.waiting() != waiters) {
            if (std::chrono::steady_clock::now() > deadline) {
                release();
                return ::testing::AssertionFailure()
                       << "the line holds " << gate_.waiting() << " log-ins, not " << waiters << ", after 30 s";
            }
            std::this_thread::yield();
        }
        return ::testing::AssertionSuccess();
    }

private:
    common::PasswordCheckGate& gate_;
    std::promise<void> entered_, release_;
    bool released_ = false;
    std::future<void> held_;
};

void expectRefusedAtOnce(vantor::testing::RawTlsClient::Answer const& answer, std::string const& what)
{
    EXPECT_EQ(503, answer.status) << what;
    EXPECT_EQ("Too many log-ins waiting.", answer.body) << what;
    EXPECT_NE(std::string::npos, answer.head.find("\r\nRetry-After: 1\r\n")) << what;
}

TEST(SessionRoutes, AnswersOfTheRoutes)
{
    QTemporaryDir dir;
    auto env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
    auto auth = std::make_shared<common::AuthenticationService>(env->entityService, 1000);
    const QString token = auth->issueServiceToken(QStringLiteral("client")).token;
    server::HostServer server{server::HostServer::Options()};
    host::SessionRoutes routes(auth, &server, nullptr);

    struct Case {
        const char* name;
        QByteArray verb;
        QByteArray path;
        QByteArray token;
        QByteArray requestId;
        QByteArray body;
        int status;
        QByteArray answer;
    };
    const QByteArray id = "6b7d3d0e-0d2c-4b6e-9a57-1f5c2a1b0c9d";
    // A log-in body is read up to 64 KiB (the credentials padded with white space); a
    // larger one is refused before it is read.
    const QByteArray credentials = R"({"userName": "x", "password": "y"})";
    const QByteArray longest = credentials + QByteArray(64 * 1024 - credentials.size(), ' ');
    const QList<Case> cases = {
        {"wrong verb", "GET", "/session/login", "", "", "", 405, "Method not allowed"},
        {"login, no JSON", "POST", "/session/login", "", "", "user", 400, "Failed to parse JSON body."},
        {"login, array", "POST", "/session/login", "", "", "[]", 400, "Failed to parse JSON body."},
        {"login, unknown user", "POST", "/session/login", "", "", R"({"userName": "x", "password": "y"})", 401,
         "Authentication failed"},
        {"login, the longest body", "POST", "/session/login", "", "", longest, 401, "Authentication failed"},
        {"login, a byte past 64 KiB", "POST", "/session/login", "", "", longest + ' ', 413, "Payload too large."},
        {"login, a deep text past 64 KiB", "POST", "/session/login", "", "", QByteArray(1 << 20, '['), 413,
         "Payload too large."},
        {"logout without token", "POST", "/session/logout", "", "", "{}", 401, "Authentication required"},
        {"logout without token, no JSON", "POST", "/session/logout", "", "", QByteArray(5000, '{'), 401,
         "Authentication required"},
        {"cancel with a bad token", "POST", "/tasks/cancel", "nope", id, "{}", 401, "Authentication required"},
        {"cancel with a bad token, no JSON", "POST", "/tasks/cancel", "nope", id, "5", 401,
         "Authentication required"},
        {"cancel without request id", "POST", "/tasks/cancel", token.toUtf8(), "", R"({"service": "S"})", 400,
         "Bad request"},
        {"cancel, body no object", "POST", "/tasks/cancel", token.toUtf8(), id, "5", 400, "Failed to parse JSON body."},
        {"cancel, unknown service", "POST", "/tasks/cancel", token.toUtf8(), id, R"({"service": "S"})", 404,
         "Service not found"},
        {"terminate, unknown service", "POST", "/tasks/terminate", token.toUtf8(), id, R"({"service": "S"})", 404,
         "Service not found"},
        {"logout", "POST", "/session/logout", token.toUtf8(), "", "{}", 200, "{}"},
        {"after logout", "POST", "/tasks/cancel", token.toUtf8(), id, R"({"service": "S"})", 401,
         "Authentication required"},
    };
    for (auto const& c : cases) {
        common::PluginHttpRequest request;
        request.verb = c.verb;
        request.path = c.path;
        request.body = c.body;
        if (!c.token.isEmpty())
            request.headers.insert("auth-token", c.token);
        if (!c.requestId.isEmpty())
            request.headers.insert("request-id", c.requestId);
        ASSERT_TRUE(routes.canRouteRequest(request)) << c.name;
        common::PluginHttpResponse response;
        routes.service(request, response);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.answer) << c.name;
    }
    common::PluginHttpRequest other;
    other.path = "/session/other";
    EXPECT_FALSE(routes.canRouteRequest(other));
    EXPECT_TRUE(env->taskService->waitForIdle(10000));
}

TEST(SessionRoutes, ALogInOpensASessionAndLogsNoPassword)
{
    QTemporaryDir dir;
    auto env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
    auto auth = std::make_shared<common::AuthenticationService>(env->entityService, 1000);
    makeAdministrator(env->entityService, *auth, QStringLiteral("s3cret-pa55word"));
    host::SessionRoutes routes(auth, nullptr, nullptr);
    common::PluginHttpRequest request;
    request.verb = "POST";
    request.path = "/session/login";
    request.body = R"({"userName": "admin", "password": "s3cret-pa55word"})";
    common::PluginHttpResponse response;
    captured.clear();
    auto previous = qInstallMessageHandler(capture);
    routes.service(request, response);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(captured.join('\n').contains(QStringLiteral("s3cret")));
    ASSERT_EQ(response.status, 200);
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    const QString token = answer.value(QStringLiteral("token")).toString();
    const auto context = auth->getCallerContext(token);
    EXPECT_TRUE(context.isValid());
    EXPECT_FALSE(captured.join('\n').contains(token));
    // The expiry names its instant: ISO 8601 with the offset from UTC, whatever the
    // reader's time zone.
    const QString expiry = answer.value(QStringLiteral("expiry")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"))
                    .match(expiry)
                    .hasMatch())
        << expiry.toStdString();
    EXPECT_EQ(QDateTime::fromString(expiry, Qt::ISODateWithMs).toMSecsSinceEpoch(), context.expiry.toMSecsSinceEpoch())
        << expiry.toStdString();
    EXPECT_TRUE(env->taskService->waitForIdle(10000));
}

// The session routes on the host's server over TLS, with the administrator "admin" and
// its password. The throttle's clock stands still unless nowMs moves it; gateSize > 0:
// the password checks go through a gate of that size the test holds (else the
// authentication service's own). A kept connection stays open however long the test
// takes. Stopped and idle once the test ends.
struct LogInServer {
    explicit LogInServer(int gateSize = 0)
        : env(host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite"))))
        , gate(gateSize > 0 ? std::make_shared<common::PasswordCheckGate>(gateSize) : nullptr)
        , auth(gate ? std::make_shared<common::AuthenticationService>(env->entityService, 1000, gate)
                    : std::make_shared<common::AuthenticationService>(env->entityService, 1000))
        , throttle(std::make_shared<common::LoginThrottle>(
              [this] { return start + std::chrono::milliseconds(nowMs.load()); }))
        , server(tlsServer(10 * 60 * 1000))
    {
        makeAdministrator(env->entityService, *auth, QStringLiteral("s3cret-pa55word"));
        server->addPluginDispatchHandler(std::make_shared<host::SessionRoutes>(auth, server.get(), nullptr, throttle));
    }
    ~LogInServer()
    {
        server->stop();
        EXPECT_TRUE(env->taskService->waitForIdle(10000));
    }

    // A log-in of "admin" from the address, posted on a thread of its own.
    std::future<vantor::testing::RawTlsClient::Answer> post(std::string const& from, std::string const& password)
    {
        const int port = server->port();
        return std::async(std::launch::async, [=] { return postLogin(port, from, password); });
    }

    // The gate of one held and its line full: a wrong password of each address waits
    // in it, the first address's first. The gate goes (released) before the log-ins.
    struct FullLine {
        std::future<vantor::testing::RawTlsClient::Answer> first, second;
        std::unique_ptr<HeldGate> held;
    };
    ::testing::AssertionResult fillLine(FullLine& line, std::string const& first, std::string const& second)
    {
        line.held = std::make_unique<HeldGate>(*gate);
        line.first = post(first, "guess");
        auto waiting = line.held->awaitLine(1);
        if (!waiting)
            return waiting;
        line.second = post(second, "guess");
        return line.held->awaitLine(2);
    }

    ::testing::AssertionResult started()
    {
        QString error;
        if (server->start(&error))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << error.toStdString();
    }

    QTemporaryDir dir;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::PasswordCheckGate> gate;
    std::shared_ptr<common::AuthenticationService> auth;
    const common::LoginThrottle::Clock::time_point start = common::LoginThrottle::Clock::now();
    std::atomic<int> nowMs{0};
    std::shared_ptr<common::LoginThrottle> throttle;
    std::unique_ptr<server::HostServer> server;
};

TEST(SessionRoutes, TheLogInsOfAnAddressAreSlowedAfterItsFailuresOnly)
{
    LogInServer login;
    ASSERT_TRUE(login.started());
    auto& server = login.server;
    auto& auth = login.auth;
    auto& nowMs = login.nowMs;

    const char* guesser = "127.0.0.1";
    const char* other = "127.0.0.2";
    const std::string right = "s3cret-pa55word";
    const std::string wrong = "guess";
    struct Step {
        const char* what;
        int atMs;
        const char* from;
        std::string password;
        int status;
        int checks; // password checks the log-in costs
    };
    const std::vector<Step> steps = {
        {"1st guess", 0, guesser, wrong, 401, 1},
        {"2nd guess", 0, guesser, wrong, 401, 1},
        {"3rd guess", 0, guesser, wrong, 401, 1},
        {"4th guess", 0, guesser, wrong, 401, 1},
        {"5th guess", 0, guesser, wrong, 401, 1},
        {"a guess past the free ones", 0, guesser, wrong, 429, 0},
        {"the right password from the guessing address", 500, guesser, right, 429, 0},
        {"the right password from another address (no lock of the account)", 500, other, right, 200, 1},
        {"a wrong password from another address", 500, other, wrong, 401, 1},
        {"a second after the last failure, one guess", 1000, guesser, wrong, 401, 1},
        {"and no other", 1000, guesser, wrong, 429, 0},
        {"a second later, the right password", 2000, guesser, right, 200, 1},
        {"the success cleared the failures", 2000, guesser, wrong, 401, 1},
    };
    vantor::testing::LogCapture log;
    for (auto const& step : steps) {
        nowMs = step.atMs;
        const qint64 checks = auth->passwordChecks();
        const auto answer = postLogin(server->port(), step.from, step.password);
        EXPECT_EQ(step.status, answer.status) << step.what;
        EXPECT_EQ(step.checks, auth->passwordChecks() - checks) << step.what;
        if (step.status == 429) {
            EXPECT_EQ("Too many log-in attempts.", answer.body) << step.what;
            EXPECT_NE(std::string::npos, answer.head.find("\r\nRetry-After: 1\r\n")) << step.what;
        }
    }
    // Three refusals of the guessing address within a minute: one warning.
    EXPECT_EQ(1, log.count(QStringLiteral("log-ins from 127.0.0.1 refused"), QtWarningMsg)) << log.lines().join('\n').toStdString();
    EXPECT_EQ(0, log.count(QStringLiteral("127.0.0.2")));
}

TEST(SessionRoutes, LogInsWaitingForACheckAreBoundedAndThoseOfAddressesWithFewerFailuresGoFirst)
{
    // One check at a time: while the test holds it, the peers' log-ins wait in the line,
    // at most two of them. The throttle's clock stands still.
    LogInServer login(1);
    ASSERT_EQ(2, login.gate->maxPeersWaiting());
    ASSERT_TRUE(login.started());
    auto& gate = login.gate;
    auto& auth = login.auth;
    const int port = login.server->port();
    const std::string right = "s3cret-pa55word";
    const std::string wrong = "guess";

    const std::string failing = "127.0.0.3";
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(401, postLogin(port, failing, wrong).status);

    HeldGate held(*gate);
    const qint64 checks = auth->passwordChecks();

    auto fromFailing = login.post(failing, right);
    ASSERT_TRUE(held.awaitLine(1));
    auto wrongFromNew = login.post("127.0.0.4", wrong);
    ASSERT_TRUE(held.awaitLine(2));
    // An address without failures takes the place of the one with two, which is answered
    // at once.
    auto rightFromNew = login.post("127.0.0.5", right);
    expectRefusedAtOnce(fromFailing.get(), "the log-in of the address with failures");
    // New addresses are no better than those waiting: each answered at once, also one
    // address more often than it has free checks.
    for (int i = 0; i < 4; ++i)
        expectRefusedAtOnce(postLogin(port, "127.0.0." + std::to_string(10 + i), wrong), "a new address");
    for (int i = 0; i < common::LoginThrottle::freeChecks + 2; ++i)
        expectRefusedAtOnce(postLogin(port, "127.0.0.20", right), "an address again and again");
    // The other routes are answered meanwhile.
    EXPECT_EQ(404, exchange(port, "127.0.0.30", "GET /nothing HTTP/1.1\r\nHost: localhost\r\n"
                                                "Connection: close\r\n\r\n").status);
    EXPECT_EQ(2, gate->waiting());
    EXPECT_EQ(checks, auth->passwordChecks());

    held.release();
    EXPECT_EQ(401, wrongFromNew.get().status);
    EXPECT_EQ(200, rightFromNew.get().status);
    EXPECT_EQ(checks + 2, auth->passwordChecks());
    // The refusals were no failures of their addresses: the address refused again and
    // again logs in, and the displaced one still has its three free checks.
    EXPECT_EQ(200, postLogin(port, "127.0.0.20", right).status);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(401, postLogin(port, failing, wrong).status) << i;
    EXPECT_EQ(429, postLogin(port, failing, wrong).status);
}

// Two users of one address (127.0.0.6) on connections that close after each answer, each
// turned away by a full line, come back after their Retry-After on new connections into a
// line filled anew by later log-ins: each takes the oldest place the address's refusals
// kept, and both wait in the line at once. A log-in of the address back before its
// Retry-After meanwhile is a newcomer and puts neither behind.
TEST(SessionRoutes, UsersOfOneAddressEachKeepTheirPlaceInTheLine)
{
    LogInServer login(1);
    ASSERT_TRUE(login.started());
    auto& nowMs = login.nowMs;
    const int port = login.server->port();
    const std::string right = "s3cret-pa55word";
    const std::string office = "127.0.0.6";

    LogInServer::FullLine line;
    ASSERT_TRUE(login.fillLine(line, "127.0.0.4", "127.0.0.5"));
    expectRefusedAtOnce(postLogin(port, office, right), "user A");
    nowMs = 400;
    expectRefusedAtOnce(postLogin(port, office, right), "user B");
    nowMs = 500;
    expectRefusedAtOnce(postLogin(port, office, right), "a log-in back before its Retry-After");
    line.held->release();
    EXPECT_EQ(401, line.first.get().status);
    EXPECT_EQ(401, line.second.get().status);

    nowMs = 1000;
    LogInServer::FullLine again;
    ASSERT_TRUE(login.fillLine(again, "127.0.0.8", "127.0.0.9"));
    auto userA = login.post(office, right);
    expectRefusedAtOnce(again.second.get(), "the latest in the line, for user A");
    ASSERT_TRUE(again.held->awaitLine(2));
    nowMs = 1400;
    auto userB = login.post(office, right);
    expectRefusedAtOnce(again.first.get(), "the other in the line, for user B");
    ASSERT_TRUE(again.held->awaitLine(2));
    expectRefusedAtOnce(postLogin(port, "127.0.0.10", right), "a newcomer");
    again.held->release();
    EXPECT_EQ(200, userA.get().status);
    EXPECT_EQ(200, userB.get().status);
}

// Two kept-alive clients of one address (127.0.0.6), turned away by a full line A then B,
// come back B then A after their Retry-After into a line filled anew: each comes back for
// its own refusal, with the place it had, on its connection. A third client of that
// address, sending its log-ins on new connections since their Retry-After passed, takes
// neither place: it is a newcomer, refused at once.
TEST(SessionRoutes, KeptAliveClientsOfOneAddressEachComeBackForTheirOwnPlace)
{
    LogInServer login(1);
    ASSERT_TRUE(login.started());
    auto& nowMs = login.nowMs;
    const int port = login.server->port();
    const std::string right = "s3cret-pa55word";
    const std::string office = "127.0.0.6";
    KeptClient userA, userB;
    ASSERT_TRUE(userA.connect(port, office));
    ASSERT_TRUE(userB.connect(port, office));

    LogInServer::FullLine line;
    ASSERT_TRUE(login.fillLine(line, "127.0.0.4", "127.0.0.5"));
    expectRefusedAtOnce(userA.logIn(right), "user A");
    nowMs = 400;
    expectRefusedAtOnce(userB.logIn(right), "user B");
    line.held->release();
    EXPECT_EQ(401, line.first.get().status);
    EXPECT_EQ(401, line.second.get().status);

    nowMs = 1000;
    LogInServer::FullLine again;
    ASSERT_TRUE(login.fillLine(again, "127.0.0.8", "127.0.0.9"));
    expectRefusedAtOnce(postLogin(port, office, right), "the third client, user A's refusal a second old");
    nowMs = 1400;
    auto backB = userB.post(right);
    expectRefusedAtOnce(again.second.get(), "the latest in the line, for user B");
    ASSERT_TRUE(again.held->awaitLine(2));
    expectRefusedAtOnce(postLogin(port, office, right), "the third client, both users' refusals a second old");
    auto backA = userA.post(right);
    expectRefusedAtOnce(again.first.get(), "the other in the line, for user A");
    ASSERT_TRUE(again.held->awaitLine(2));
    expectRefusedAtOnce(postLogin(port, office, right), "the third client, both users in the line");
    again.held->release();
    EXPECT_EQ(200, backA.get().status);
    EXPECT_EQ(200, backB.get().status);
}

// A kept-alive client's refusal is its own while its connection is open; once the client
// has closed it, a log-in of another client of its address, on a new connection, takes
// its place after its Retry-After.
TEST(SessionRoutes, AKeptAliveClientsRefusalIsSharedOnceItsConnectionCloses)
{
    LogInServer login(1);
    ASSERT_TRUE(login.started());
    const int port = login.server->port();
    const std::string right = "s3cret-pa55word";
    const std::string office = "127.0.0.6";
    auto kept = std::make_unique<KeptClient>();
    ASSERT_TRUE(kept->connect(port, office));

    LogInServer::FullLine line;
    ASSERT_TRUE(login.fillLine(line, "127.0.0.4", "127.0.0.5"));
    expectRefusedAtOnce(kept->logIn(right), "the kept-alive client");
    line.held->release();
    EXPECT_EQ(401, line.first.get().status);
    EXPECT_EQ(401, line.second.get().status);
    kept.reset();
    ASSERT_TRUE(vantor::testing::eventually([&] { return login.server->openConnections() == 0; }));

    login.nowMs = 1000;
    LogInServer::FullLine again;
    ASSERT_TRUE(login.fillLine(again, "127.0.0.8", "127.0.0.9"));
    auto other = login.post(office, right);
    expectRefusedAtOnce(again.second.get(), "the latest in the line, for the other client");
    ASSERT_TRUE(again.held->awaitLine(2));
    again.held->release();
    EXPECT_EQ(200, other.get().status);
    EXPECT_EQ(401, again.first.get().status);
}

// A client that asks again at once on its connection after a 503 goes behind a newcomer,
// and only that client: the line holds a log-in of an address with a failure last; the
// client's log-in back early is refused, a log-in of another client of its address, on a
// new connection, takes that place.
TEST(SessionRoutes, AClientBackAtOnceOnItsConnectionGoesBehindANewcomer)
{
    LogInServer login(1);
    ASSERT_TRUE(login.started());
    auto& gate = login.gate;
    const int port = login.server->port();
    const std::string right = "s3cret-pa55word";
    const std::string wrong = "guess";
    const std::string failing = "127.0.0.3";
    ASSERT_EQ(401, postLogin(port, failing, wrong).status);

    vantor::testing::RawTlsClient client;
    vantor::testing::RawSocketOptions options;
    options.from = "127.0.0.7";
    ASSERT_TRUE(client.connect(port, 20000, options));
    LogInServer::FullLine line;
    ASSERT_TRUE(login.fillLine(line, "127.0.0.4", "127.0.0.5"));
    ASSERT_TRUE(client.send(loginRequest(right, false)));
    expectRefusedAtOnce(client.readAnswer(), "the client, the line full");
    line.held->release();
    EXPECT_EQ(401, line.first.get().status);
    EXPECT_EQ(401, line.second.get().status);

    auto held = std::make_unique<HeldGate>(*gate);
    auto third = login.post("127.0.0.8", wrong);
    ASSERT_TRUE(held->awaitLine(1));
    auto fromFailing = login.post(failing, right);
    ASSERT_TRUE(held->awaitLine(2));
    ASSERT_TRUE(client.send(loginRequest(right, false)));
    expectRefusedAtOnce(client.readAnswer(), "the client back at once");
    auto newcomer = login.post("127.0.0.7", right);
    expectRefusedAtOnce(fromFailing.get(), "the address with a failure, for the other client");
    ASSERT_TRUE(held->awaitLine(2));
    held->release();
    EXPECT_EQ(401, third.get().status);
    EXPECT_EQ(200, newcomer.get().status);
}

} // namespace
