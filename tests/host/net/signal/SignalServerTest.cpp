// The signal channel between the host server and its clients, with real sockets: who is
// let in, what reaches whom, and when a client counts as gone.
#include "host/net/signal/SignalServer.h"

#include "host/net/auth/AuthenticationService.h"
#include "host/net/dispatcher/IDispatcher.h"
#include "host/net/remote/RemoteServiceBase.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/net/signal/CarrierOnlyDispatcher.h"
#include "tests/host/support/Eventually.h"
#include "tests/host/support/TestCertificates.h"
#include "tests/host/support/WebSocketFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <thread>

using namespace vantor;
using vantor::testing::eventually;

namespace {

// Records what the signal client hands to the service of its name.
class RecordingService : public remote::RemoteServiceBase
{
public:
    RecordingService(std::shared_ptr<common::ServerControlService> server, std::shared_ptr<remote::SignalClient> client)
        : RemoteServiceBase(nullptr, std::move(server), std::move(client), QStringLiteral("Demo"))
    {
    }
    ~RecordingService() override { detachFromSignalClient(); }
    void handleSignalJson(QString const& json) override { add(QStringLiteral("signal ") + json); }
    void handleCallbackJson(QString const& json) override { add(QStringLiteral("callback ") + json); }
    void removeCallback(QString const& json) override { add(QStringLiteral("removed ") + json); }
    void handleProgressJson(QString const& json) override { add(QStringLiteral("progress ") + json); }

    QStringList seen() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    void add(QString const& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_ << text;
    }
    mutable std::mutex mutex_;
    QStringList seen_;
};


// A client of the signal channel from a source address of its choice (QWebSocket binds
// none): TCP, TLS, the upgrade request and the token frame written by hand, going as far as
// it is told; it records how far it got and whether the server closed it.
class SourceBoundClient
{
public:
    enum class Stage { Tcp, Tls, Upgraded, Welcomed };

    // Goes up to the stage (with a token for Welcomed) from source to the channel's port.
    SourceBoundClient(QString const& source, quint16 port, Stage upTo, QString token = QString())
        : upTo_(upTo)
        , token_(std::move(token))
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(vantor::testing::TestCertificates::shared().serverCaCertificate));
        socket_.setSslConfiguration(tls);
        QObject::connect(&socket_, &QSslSocket::connected, [this] {
            connected = true;
            if (upTo_ > Stage::Tcp)
                socket_.startClientEncryption();
        });
        QObject::connect(&socket_, &QSslSocket::encrypted, [this] {
            encrypted = true;
            if (upTo_ > Stage::Tls)
                socket_.write(QStringLiteral("GET / HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nUpgrade: websocket\r\n"
                                             "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                             "Sec-WebSocket-Version: 13\r\n\r\n")
                                  .arg(socket_.peerPort())
                                  .toLatin1());
        });
        QObject::connect(&socket_, &QSslSocket::readyRead, [this] { read(); });
        QObject::connect(&socket_, &QSslSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket_, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
            if (socket_.state() == QAbstractSocket::UnconnectedState)
                closed = true;
        });
        EXPECT_TRUE(socket_.bind(QHostAddress(source)));
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }

    // Sends the token frame on an upgraded connection.
    void sendToken(QString const& token)
    {
        socket_.write(vantor::testing::WebSocketFrames::token(token));
    }
    // Writes raw bytes (an upgrade request of its own).
    void write(QByteArray const& bytes) { socket_.write(bytes); }

    bool connected = false;
    bool encrypted = false;
    bool upgraded = false;
    bool welcomed = false;
    bool closed = false;

private:
    void read()
    {
        received_ += socket_.readAll();
        if (!upgraded) {
            const int end = received_.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            upgraded = received_.startsWith("HTTP/1.1 101");
            received_.remove(0, end + 4);
            if (upgraded && upTo_ == Stage::Welcomed)
                sendToken(token_);
        }
        if (received_.contains("\"welcome\""))
            welcomed = true;
    }

    Stage upTo_;
    QString token_;
    QSslSocket socket_;
    QByteArray received_;
};

const QString firstAddress = QStringLiteral("127.0.0.1");
const QString secondAddress = QStringLiteral("127.0.0.2");

class SignalServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
        auth = std::make_shared<common::AuthenticationService>(env->entityService, 1000);
        start(defaultOptions());
    }

    static host::SignalServer::Options defaultOptions()
    {
        host::SignalServer::Options options;
        options.certificatePath = vantor::testing::TestCertificates::shared().serverCertificate;
        options.keyPath = vantor::testing::TestCertificates::shared().serverKey;
        options.pingIntervalMs = 100;
        // Long enough that a busy machine's late pongs do not count as silence.
        options.silenceLimitMs = 2000;
        return options;
    }

    // (Re)starts the server with the options.
    void start(host::SignalServer::Options const& options)
    {
        server.reset();
        server = std::make_shared<host::SignalServer>(options, auth);
        server->addDispatcher(QStringLiteral("Demo"), dispatcher);
        server->setDisconnectHandler([this](QString const& token) {
            std::lock_guard<std::mutex> lock(mutex);
            gone << token;
        });
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }

    // A client from the address that goes up to the stage and has got there.
    std::unique_ptr<SourceBoundClient> reach(QString const& source, SourceBoundClient::Stage stage)
    {
        using Stage = SourceBoundClient::Stage;
        auto client = std::make_unique<SourceBoundClient>(source, server->port(), stage,
                                                          stage == Stage::Welcomed ? login() : QString());
        SourceBoundClient* c = client.get();
        EXPECT_TRUE(eventually([&] {
            return c->closed || (stage == Stage::Tcp && c->connected) || (stage == Stage::Tls && c->encrypted) ||
                   (stage == Stage::Upgraded && c->upgraded) || (stage == Stage::Welcomed && c->welcomed);
        }));
        EXPECT_FALSE(c->closed) << "closed before it got there";
        return client;
    }

    // A client from the address with a valid token is closed before its TLS handshake.
    void expectRefused(QString const& source)
    {
        SourceBoundClient client(source, server->port(), SourceBoundClient::Stage::Welcomed, login());
        ASSERT_TRUE(eventually([&] { return client.closed; }));
        EXPECT_FALSE(client.encrypted);
    }

    QString login()
    {
        return auth->issueServiceToken(QStringLiteral("client")).token;
    }

    struct Client {
        std::shared_ptr<common::ServerControlService> control;
        std::shared_ptr<remote::SignalClient> channel;
        std::shared_ptr<RecordingService> service;
    };
    Client connect(QString const& token)
    {
        Client client;
        client.control = std::make_shared<common::ServerControlService>(
            QUrl(QStringLiteral("https://127.0.0.1:1")), vantor::testing::TestCertificates::shared().serverCaCertificate);
        client.control->setAuthToken(token);
        client.control->setSignalUrl(QUrl(server->url()));
        client.channel = std::make_shared<remote::SignalClient>(client.control);
        client.service = std::make_shared<RecordingService>(client.control, client.channel);
        return client;
    }

    QStringList goneTokens()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return gone;
    }

    // The server reports its clients gone until it has stopped: stop it before the
    // fixture's members go.
    void TearDown() override { server.reset(); }

    QTemporaryDir dir;
    std::mutex mutex;
    QStringList gone;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::AuthenticationService> auth;
    std::shared_ptr<vantor::testing::CarrierOnlyDispatcher> dispatcher =
        std::make_shared<vantor::testing::CarrierOnlyDispatcher>();
    std::shared_ptr<host::SignalServer> server;
};

TEST_F(SignalServerTest, OnlyValidSessionsAreLetIn)
{
    for (QString const& token : {QString(), QStringLiteral("not-a-token")}) {
        auto client = connect(token);
        client.control->setAuthToken(token.isEmpty() ? QStringLiteral("x") : token);
        EXPECT_FALSE(client.channel->open(5000));
    }
    const QString token = login();
    auth->revokeToken(token);
    EXPECT_FALSE(connect(token).channel->open(5000));
    EXPECT_EQ(server->clientCount(), 0);
    EXPECT_TRUE(connect(login()).channel->open(5000));
}

// The port of a running channel is not shared with a second one: that one cannot start,
// and says where and why; the first still lets clients in.
TEST_F(SignalServerTest, ASecondChannelOnThePortOfARunningOneCannotStart)
{
    auto options = defaultOptions();
    options.port = server->port();
    host::SignalServer second(options, auth);
    QString error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_EQ(QStringLiteral("cannot listen on 127.0.0.1:%1 for the signal channel: address already in use")
                  .arg(server->port())
                  .toStdString(),
              error.toStdString());
    EXPECT_TRUE(connect(login()).channel->open(5000));
}

// A client's first message is read only up to 64 KiB: a larger one is refused before it
// is parsed, even with a valid token in it.
TEST_F(SignalServerTest, AFirstMessageOver64KiBIsRefusedUnread)
{
    const QString token = login();
    for (int size : {60 * 1024, 64 * 1024 + 1}) {
        SCOPED_TRACE(size);
        QWebSocket socket;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(vantor::testing::TestCertificates::shared().serverCaCertificate));
        socket.setSslConfiguration(tls);
        QString message = QStringLiteral("{\"auth-token\": \"%1\", \"padding\": \"\"}").arg(token);
        message.insert(message.size() - 2, QString(size - message.size(), QLatin1Char('x')));
        ASSERT_EQ(message.toUtf8().size(), size);
        bool welcomed = false;
        bool closed = false;
        QObject::connect(&socket, &QWebSocket::connected, [&] { socket.sendTextMessage(message); });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](QString const&) { welcomed = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
        socket.open(QUrl(server->url()));
        if (size <= 64 * 1024) {
            ASSERT_TRUE(eventually([&] { return welcomed; }));
            EXPECT_TRUE(eventually([&] { return server->clientCount() == 1; }));
            socket.close();
            ASSERT_TRUE(eventually([&] { return closed && server->clientCount() == 0; }));
        } else {
            ASSERT_TRUE(eventually([&] { return closed; }));
            EXPECT_FALSE(welcomed);
            EXPECT_EQ(socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
            EXPECT_EQ(server->clientCount(), 0);
        }
    }
}

TEST_F(SignalServerTest, SignalsReachEveryClientAndProgressOnlyItsOwner)
{
    auto first = connect(login());
    auto second = connect(login());
    ASSERT_TRUE(first.channel->open(5000));
    ASSERT_TRUE(second.channel->open(5000));
    emit dispatcher->meta()->signalDispatch(QStringLiteral("Demo"), QStringLiteral("{\"signal\": 1}"));
    emit dispatcher->meta()->signalDispatch(QStringLiteral("Other"), QStringLiteral("{\"signal\": 2}"));
    emit dispatcher->meta()->asyncTaskProgress(QStringLiteral("Demo"), first.control->getAuthToken(),
                                               QStringLiteral("{\"data\": {}}"));
    ASSERT_TRUE(eventually([&] { return first.service->seen().size() == 2 && second.service->seen().size() == 1; }));
    EXPECT_EQ(first.service->seen(),
              (QStringList{QStringLiteral("signal {\"signal\": 1}"), QStringLiteral("progress {\"data\": {}}")}));
    EXPECT_EQ(second.service->seen(), QStringList{QStringLiteral("signal {\"signal\": 1}")});
}

TEST_F(SignalServerTest, ClosedSilentOrEndedClientsAreReportedGone)
{
    // Closed by the client.
    const QString closing = login();
    {
        auto client = connect(closing);
        ASSERT_TRUE(client.channel->open(5000));
        client.channel->close();
    }
    ASSERT_TRUE(eventually([&] { return goneTokens().contains(closing); }));

    // A client that stops answering pings (its thread is blocked) is dropped.
    const QString silent = login();
    QWebSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(vantor::testing::TestCertificates::shared().serverCaCertificate));
    socket.setSslConfiguration(tls);
    bool welcomed = false;
    QObject::connect(&socket, &QWebSocket::connected, [&] {
        socket.sendTextMessage(QStringLiteral("{\"auth-token\": \"%1\"}").arg(silent));
    });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](QString const&) { welcomed = true; });
    socket.open(QUrl(server->url()));
    ASSERT_TRUE(eventually([&] { return welcomed; }));
    // No event processing here, so no pongs, until the server has given up on it.
    QElapsedTimer silence;
    silence.start();
    while (!goneTokens().contains(silent) && silence.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(goneTokens().contains(silent));

    // The session ends on the server (log-out).
    const QString ended = login();
    auto client = connect(ended);
    ASSERT_TRUE(client.channel->open(5000));
    server->closeToken(ended);
    ASSERT_TRUE(eventually([&] { return goneTokens().contains(ended); }));
    EXPECT_EQ(goneTokens().count(ended), 1);
}

// With a cap, an address holds that many connections; when all of them have a session, one
// more is closed before its TLS handshake, while another address is served, and once one of
// its connections closes the address is served again.
TEST_F(SignalServerTest, AnAddressOverItsCapIsClosedBeforeTlsWhileAnotherIsServed)
{
    using Stage = SourceBoundClient::Stage;
    auto options = defaultOptions();
    options.maxConnectionsPerPeer = 3;
    start(options);
    std::vector<std::unique_ptr<SourceBoundClient>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(reach(firstAddress, Stage::Welcomed));
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 3; }));
    expectRefused(firstAddress);
    auto other = reach(secondAddress, Stage::Welcomed);
    EXPECT_TRUE(other->welcomed);

    held.erase(held.begin());
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 3; })); // the other address's and two
    EXPECT_TRUE(reach(firstAddress, Stage::Welcomed)->welcomed);
    for (auto const& client : held)
        EXPECT_FALSE(client->closed);
}

// Without a cap, the connections of an address without a session yet (in their TLS
// handshake, after it, upgraded) are bounded: one more makes the one whose peer has been
// silent longest give way, while the others stay. Those with a session do not count: once
// one sends its token, the address holds more than the bound in all.
TEST_F(SignalServerTest, ConnectionsWithoutASessionAreBoundedPerAddressWithoutACap)
{
    using Stage = SourceBoundClient::Stage;
    auto options = defaultOptions();
    options.maxUnauthenticatedPerPeer = 3;
    start(options);
    auto inTls = reach(firstAddress, Stage::Tcp);
    auto encrypted = reach(firstAddress, Stage::Tls);
    auto upgraded = reach(firstAddress, Stage::Upgraded);
    std::vector<std::unique_ptr<SourceBoundClient>> welcomed;
    welcomed.push_back(reach(firstAddress, Stage::Welcomed));
    EXPECT_TRUE(welcomed.back()->welcomed);
    EXPECT_TRUE(inTls->closed);

    upgraded->sendToken(login());
    ASSERT_TRUE(eventually([&] { return upgraded->welcomed; }));
    for (int i = 0; i < 3; ++i) {
        welcomed.push_back(reach(firstAddress, Stage::Welcomed));
        EXPECT_TRUE(welcomed.back()->welcomed);
    }
    EXPECT_EQ(server->clientCount(), 5);
    EXPECT_FALSE(encrypted->closed);
    EXPECT_FALSE(upgraded->closed);
}

// A connection that stalls before its session is closed at its time-out (or, with an
// upgrade request that does not end within 16 KiB, at once), and its place is free again.
TEST_F(SignalServerTest, AStalledConnectionIsClosedAndFreesItsPlace)
{
    using Stage = SourceBoundClient::Stage;
    struct Row {
        const char* what;
        Stage stage;
        bool oversizedRequest;
    };
    for (Row const& row : {Row{"no TLS handshake", Stage::Tcp, false}, Row{"no upgrade request", Stage::Tls, false},
                           Row{"no token", Stage::Upgraded, false},
                           Row{"an upgrade request that does not end", Stage::Tls, true}}) {
        SCOPED_TRACE(row.what);
        auto options = defaultOptions();
        options.maxUnauthenticatedPerPeer = 1;
        options.handshakeTimeoutMs = row.oversizedRequest ? 600000 : 300;
        options.authenticationTimeoutMs = 300;
        start(options);
        auto stalled = reach(firstAddress, row.stage);
        if (row.oversizedRequest)
            stalled->write("GET / HTTP/1.1\r\nX-Filler: " + QByteArray(17 * 1024, 'x'));
        ASSERT_TRUE(eventually([&] { return stalled->closed; }));
        EXPECT_TRUE(reach(firstAddress, Stage::Welcomed)->welcomed);
    }
}

} // namespace
