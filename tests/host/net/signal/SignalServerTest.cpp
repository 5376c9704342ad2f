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
#include "tests/host/support/Eventually.h"
#include "tests/host/support/TestCertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <thread>

using namespace vantor;
using vantor::testing::eventually;

namespace {

// Only its signal carrier matters here.
class CarrierOnlyDispatcher : public server::IDispatcher
{
public:
    CarrierOnlyDispatcher() { meta_ = new server::details::IDispatcherMeta(); }
    ~CarrierOnlyDispatcher() override { delete meta_; }
    bool canDispatch(QString const&, QString const&) override { return false; }
    void doDispatch(QString const&, QString const&, QString const&, std::experimental::optional<QUuid>,
                    std::experimental::optional<int>, Responder) override
    {
    }
    void initSignalConnections() override {}
};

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


class SignalServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
        auth = std::make_shared<common::AuthenticationService>(env->entityService, 1000);
        host::SignalServer::Options options;
        options.certificatePath = vantor::testing::TestCertificates::shared().serverCertificate;
        options.keyPath = vantor::testing::TestCertificates::shared().serverKey;
        options.pingIntervalMs = 100;
        // Long enough that a busy machine's late pongs do not count as silence.
        options.silenceLimitMs = 2000;
        server = std::make_shared<host::SignalServer>(options, auth);
        server->addDispatcher(QStringLiteral("Demo"), dispatcher);
        server->setDisconnectHandler([this](QString const& token) {
            std::lock_guard<std::mutex> lock(mutex);
            gone << token;
        });
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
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
    std::shared_ptr<CarrierOnlyDispatcher> dispatcher = std::make_shared<CarrierOnlyDispatcher>();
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

} // namespace
