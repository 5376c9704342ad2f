// The signal channel's connections of one address, over real sockets: silent or stalled
// ones cost a descriptor and give way, so that a client of the same address that talks
// gets in, and they hold no handshake slot while the host waits for them.
#include "host/net/signal/SignalServer.h"

#include "host/net/auth/AuthenticationService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "tests/host/net/server/RawTlsClient.h"
#include "tests/host/net/signal/ClientHellos.h"
#include "tests/host/net/signal/RawPeer.h"
#include "tests/host/support/Eventually.h"
#include "tests/host/support/TestCertificates.h"
#include "tests/host/support/WebSocketFrames.h"

#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vantor;
using vantor::testing::ClientHellos;
using vantor::testing::RawPeer;
using vantor::testing::eventually;

namespace {

const char* const firstAddress = "127.0.0.1";
const char* const secondAddress = "127.0.0.2";

const std::string upgradeRequest = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

using Peers = std::vector<std::unique_ptr<RawPeer>>;

int closedAmong(Peers const& peers)
{
    int closed = 0;
    for (auto const& peer : peers) {
        peer->look();
        closed += peer->closed;
    }
    return closed;
}

// A client of the channel from 127.0.0.1 (QWebSocket binds no other) that sends its token
// once upgraded.
class TokenClient
{
public:
    TokenClient(QString const& url, QString const& token)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(vantor::testing::TestCertificates::shared().serverCaCertificate));
        socket_.setSslConfiguration(tls);
        QObject::connect(&socket_, &QWebSocket::connected, [this, token] {
            upgraded = true;
            socket_.sendTextMessage(QStringLiteral("{\"auth-token\": \"%1\"}").arg(token));
        });
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](QString const& message) {
            welcomed = welcomed || message.contains(QStringLiteral("\"welcome\""));
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed = true; });
        socket_.open(QUrl(url));
    }

    bool upgraded = false;
    bool welcomed = false;
    bool closed = false;

private:
    QWebSocket socket_;
};

class SignalListenerNeighbourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
        auth = std::make_shared<common::AuthenticationService>(env->entityService, 1000);
    }
    void TearDown() override { server.reset(); }

    // No time-out closes a connection while a test looks at who was closed, and a silent
    // client with a session stays.
    static host::SignalServer::Options options()
    {
        host::SignalServer::Options options;
        options.certificatePath = vantor::testing::TestCertificates::shared().serverCertificate;
        options.keyPath = vantor::testing::TestCertificates::shared().serverKey;
        options.handshakeTimeoutMs = 600000;
        options.authenticationTimeoutMs = 600000;
        options.silenceLimitMs = 600000;
        return options;
    }

    void start(host::SignalServer::Options const& options)
    {
        server = std::make_shared<host::SignalServer>(options, auth);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }

    QString login() { return auth->issueServiceToken(QStringLiteral("client")).token; }

    std::unique_ptr<TokenClient> welcome()
    {
        auto client = std::make_unique<TokenClient>(server->url(), login());
        TokenClient* c = client.get();
        EXPECT_TRUE(eventually([c] { return c->welcomed || c->closed; }));
        EXPECT_TRUE(c->welcomed);
        return client;
    }

    // A raw TLS client of the channel from the address, encrypted; upgraded (and welcomed)
    // when asked.
    std::unique_ptr<vantor::testing::RawTlsClient> rawClient(const char* from, bool upgrade, QString const& token = {})
    {
        auto client = std::make_unique<vantor::testing::RawTlsClient>();
        vantor::testing::RawSocketOptions socketOptions;
        socketOptions.from = from;
        EXPECT_TRUE(client->connect(server->port(), 20000, socketOptions));
        if (upgrade) {
            EXPECT_TRUE(client->send(upgradeRequest));
            EXPECT_EQ(client->read(4096).rfind("HTTP/1.1 101", 0), 0u);
        }
        if (!token.isEmpty()) {
            EXPECT_TRUE(client->send(vantor::testing::WebSocketFrames::token(token).toStdString()));
            EXPECT_NE(client->read(4096).find("\"welcome\""), std::string::npos);
        }
        return client;
    }

    QTemporaryDir dir;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::AuthenticationService> auth;
    std::shared_ptr<host::SignalServer> server;
};

// An address's 64 connections without a session are all silent, or sent the start of a
// ClientHello and stalled, or sent a whole one and never answered: a client of the same
// address with a token still gets in, and one of them gives way to it.
TEST_F(SignalListenerNeighbourTest, ATalkingClientGetsInPastSilentOrStalledConnectionsOfItsAddress)
{
    const std::string hello = ClientHellos::first();
    struct Row {
        const char* what;
        std::string sent;
    };
    for (Row const& row : {Row{"nothing sent", {}}, Row{"the start of a ClientHello", hello.substr(0, 6)},
                           Row{"a whole ClientHello, unanswered", hello}}) {
        SCOPED_TRACE(row.what);
        server.reset();
        start(options());
        Peers peers;
        for (int i = 0; i < 64; ++i)
            peers.push_back(std::make_unique<RawPeer>(firstAddress, server->port(), row.sent));
        if (!row.sent.empty() && row.sent.size() == hello.size()) {
            // Each is answered, though far more than the address's handshake slots.
            ASSERT_TRUE(eventually([&] {
                for (auto const& peer : peers)
                    peer->look();
                return std::all_of(peers.begin(), peers.end(), [](auto const& peer) { return peer->answered; });
            }));
        }
        auto client = welcome();
        EXPECT_TRUE(client->welcomed);
        ASSERT_TRUE(eventually([&] { return closedAmong(peers) >= 1; }));
        EXPECT_EQ(closedAmong(peers), 1);
    }
}

// When an address's connections fill its cap, those without a session give way one by
// one to newcomers: first one silent before its ClientHello, though it came last, then the
// one whose peer has been silent longest, though another has been there longer and talked
// since. One with a session never does, however long silent: with only those left, a
// newcomer is refused before TLS.
TEST_F(SignalListenerNeighbourTest, TheLongestSilentConnectionWithoutASessionGivesWay)
{
    auto capped = options();
    capped.maxConnectionsPerPeer = 4;
    start(capped);
    // Welcomed, and silent from then on (it answers no ping).
    auto withSession = rawClient(firstAddress, true, login());
    auto talking = rawClient(firstAddress, false);
    auto quiet = rawClient(firstAddress, false);
    Peers silent;
    silent.push_back(std::make_unique<RawPeer>(firstAddress, server->port()));
    // Accepted after the silent one, so the silent one has been accepted too.
    rawClient(secondAddress, false);
    ASSERT_TRUE(talking->send(upgradeRequest));
    ASSERT_EQ(talking->read(4096).rfind("HTTP/1.1 101", 0), 0u);

    std::vector<std::unique_ptr<TokenClient>> newcomers;
    newcomers.push_back(welcome());
    ASSERT_TRUE(eventually([&] { return closedAmong(silent) == 1; }));
    EXPECT_FALSE(quiet->releasedByServer());
    EXPECT_FALSE(talking->releasedByServer());

    newcomers.push_back(welcome());
    EXPECT_TRUE(quiet->releasedByServer(10000));
    EXPECT_FALSE(talking->releasedByServer());

    newcomers.push_back(welcome());
    EXPECT_TRUE(talking->releasedByServer(10000));

    TokenClient refused(server->url(), login());
    ASSERT_TRUE(eventually([&] { return refused.closed; }));
    EXPECT_FALSE(refused.upgraded);
    EXPECT_FALSE(withSession->releasedByServer());
    for (auto const& newcomer : newcomers)
        EXPECT_FALSE(newcomer->closed);
}

// With one handshake slot for the address: a stalled start of a ClientHello does not hold
// it, two whole ClientHellos (one cut into many records) are both answered, and a client
// still gets in while their handshakes wait for their peers; what is no ClientHello is
// closed before any TLS work.
TEST_F(SignalListenerNeighbourTest, AHandshakeSlotIsHeldOnlyWhileTheHostWorksOnAConnection)
{
    auto oneSlot = options();
    oneSlot.maxHandshakesPerPeer = 1;
    start(oneSlot);
    const std::string hello = ClientHellos::first();
    Peers stalled;
    stalled.push_back(std::make_unique<RawPeer>(firstAddress, server->port(), hello.substr(0, 6)));
    Peers hellos;
    hellos.push_back(std::make_unique<RawPeer>(firstAddress, server->port(), hello));
    hellos.push_back(std::make_unique<RawPeer>(firstAddress, server->port(), ClientHellos::inRecordsOf(hello, 50)));
    Peers notTls;
    notTls.push_back(std::make_unique<RawPeer>(firstAddress, server->port(), upgradeRequest));

    ASSERT_TRUE(eventually([&] {
        for (auto const& peer : hellos)
            peer->look();
        return hellos[0]->answered && hellos[1]->answered;
    }));
    auto client = welcome();
    EXPECT_TRUE(eventually([&] { return closedAmong(notTls) == 1; }));
    EXPECT_EQ(closedAmong(stalled) + closedAmong(hellos), 0);
}

} // namespace
