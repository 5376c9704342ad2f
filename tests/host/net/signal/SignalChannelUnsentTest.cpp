// What waits to be sent to a client of the signal channel that does not read, with real
// sockets: pongs before a session, messages with one; and the listener's bookkeeping when
// connections from one address, even from one port, come and go quickly, down to a socket
// upgraded while another connection of its address and port is still held.
#include "host/net/signal/SignalServer.h"
#include "host/net/signal/SignalListener.h"

#include "host/net/auth/AuthenticationService.h"
#include "host/net/dispatcher/IDispatcher.h"
#include "host/net/remote/RemoteServiceBase.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "tests/host/net/signal/CarrierOnlyDispatcher.h"
#include "tests/host/support/Eventually.h"
#include "tests/host/support/LogCapture.h"
#include "tests/host/support/TestCertificates.h"
#include "tests/host/support/WebSocketFrames.h"

#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace vantor;
using vantor::testing::eventually;

namespace {

// A client of the channel on a blocking socket of its own, with OpenSSL: unlike a Qt
// socket, which takes whatever arrives into its own buffer, it reads only when told to.
// It connects from 127.0.0.1 (from the source port given, bound with SO_REUSEADDR).
// Blocking calls give up after 10 s, so a host that stops reading stalls it, not the test.
class RawClient
{
public:
    explicit RawClient(quint16 port, quint16 sourcePort = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const timeval wait {10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(sourcePort);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << errno;
        address.sin_port = htons(port);
        connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient()
    {
        if (ssl_)
            SSL_free(ssl_);
        if (fd_ >= 0)
            ::close(fd_);
    }

    quint16 sourcePort() const
    {
        sockaddr_in address {};
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    bool handshake()
    {
        static SSL_CTX* const context = SSL_CTX_new(TLS_client_method());
        ssl_ = SSL_new(context);
        SSL_set_fd(ssl_, fd_);
        return connected && SSL_connect(ssl_) == 1;
    }

    // Sends the upgrade request and reads its answer (and nothing after it): true on 101.
    bool upgrade()
    {
        if (!write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"))
            return false;
        while (!received_.contains("\r\n\r\n"))
            if (!read())
                return false;
        const bool switched = received_.startsWith("HTTP/1.1 101");
        received_.remove(0, received_.indexOf("\r\n\r\n") + 4);
        return switched;
    }

    // False once the host has ended the connection (ended) or took nothing for 10 s (stalled).
    bool write(QByteArray const& bytes)
    {
        if (ended || stalled)
            return false;
        const int written = SSL_write(ssl_, bytes.constData(), bytes.size());
        if (written == bytes.size())
            return true;
        failed();
        return false;
    }

    // Reads the frames of what arrives until the condition holds; false when the connection
    // ended or stalled first.
    bool readUntil(std::function<bool()> const& condition)
    {
        while (!condition())
            if (!read())
                return false;
        return true;
    }

    // Ends the connection with a reset: neither side keeps its address and port.
    void reset()
    {
        const linger none {1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &none, sizeof none);
        ::close(fd_);
        fd_ = -1;
    }

    bool connected = false;
    bool ended = false;
    bool stalled = false;
    int pongs = 0;
    QByteArray texts; // the text frames' payloads, one after another

private:
    bool read()
    {
        if (ended || stalled)
            return false;
        char buffer[16 * 1024];
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n <= 0) {
            failed();
            return false;
        }
        received_.append(buffer, n);
        takeFrames();
        return true;
    }

    // The server's frames are whole and unmasked; an upgraded connection's bytes are taken
    // as frames.
    void takeFrames()
    {
        if (!received_.isEmpty() && received_.startsWith("HTTP/"))
            return;
        while (received_.size() >= 2) {
            const int opcode = received_[0] & 0x0f;
            qint64 length = received_[1] & 0x7f;
            int header = 2;
            if (length == 126) {
                if (received_.size() < 4)
                    return;
                length = (quint8(received_[2]) << 8) | quint8(received_[3]);
                header = 4;
            } else if (length == 127) {
                if (received_.size() < 10)
                    return;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | quint8(received_[i]);
                header = 10;
            }
            if (received_.size() < header + length)
                return;
            if (opcode == 0xa)
                ++pongs;
            else if (opcode == 0x1)
                texts += received_.mid(header, int(length));
            received_.remove(0, header + int(length));
        }
    }

    void failed()
    {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            stalled = true;
        else
            ended = true;
    }

    int fd_ = -1;
    SSL* ssl_ = nullptr;
    QByteArray received_;
};

// Counts the signals the signal client hands to the service of its name.
class CountingService : public remote::RemoteServiceBase
{
public:
    CountingService(std::shared_ptr<common::ServerControlService> server, std::shared_ptr<remote::SignalClient> client)
        : RemoteServiceBase(nullptr, std::move(server), std::move(client), QStringLiteral("Demo"))
    {
    }
    ~CountingService() override { detachFromSignalClient(); }
    void handleSignalJson(QString const&) override { ++received; }
    void handleCallbackJson(QString const&) override {}
    void removeCallback(QString const&) override {}
    void handleProgressJson(QString const&) override {}

    std::atomic<int> received {0};
};

class SignalChannelUnsentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A write to a connection the host has reset fails rather than ending the test.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(dir.isValid());
        env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
        auth = std::make_shared<common::AuthenticationService>(env->entityService, 1000);
    }

    // Pings and the token's time are out of the way of the floods, however slow the machine.
    void start(qint64 maxUnsentWithSession = 4 * 1024 * 1024, int maxConnectionsPerPeer = 0)
    {
        host::SignalServer::Options options;
        options.certificatePath = vantor::testing::TestCertificates::shared().serverCertificate;
        options.keyPath = vantor::testing::TestCertificates::shared().serverKey;
        options.pingIntervalMs = 600000;
        options.authenticationTimeoutMs = 600000;
        options.maxUnsentBytesWithSession = maxUnsentWithSession;
        options.maxConnectionsPerPeer = maxConnectionsPerPeer;
        server = std::make_shared<host::SignalServer>(options, auth);
        server->addDispatcher(QStringLiteral("Demo"), dispatcher);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }

    QString login() { return auth->issueServiceToken(QStringLiteral("client")).token; }

    // Upgraded, with the token sent and the welcome read (and nothing after it).
    static bool welcome(RawClient& client, QString const& token)
    {
        return client.write(vantor::testing::WebSocketFrames::token(token)) &&
               client.readUntil([&] { return client.texts.contains("\"welcome\""); });
    }

    void TearDown() override { server.reset(); }

    QTemporaryDir dir;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::AuthenticationService> auth;
    std::shared_ptr<vantor::testing::CarrierOnlyDispatcher> dispatcher =
        std::make_shared<vantor::testing::CarrierOnlyDispatcher>();
    std::shared_ptr<host::SignalServer> server;
};

// A hundred pings of 125 bytes.
QByteArray pingBatch()
{
    return vantor::testing::WebSocketFrames::maskedPing(QByteArray(125, 'p')).repeated(100);
}

// Without a session, a client that sends pings and reads none of their pongs is ended by
// the host while it still sends (what the kernel's buffers hold aside, after a few MiB);
// one that reads them, sending more than that, is served as ever.
TEST_F(SignalChannelUnsentTest, PingsWithoutReadingEndAConnectionWithoutASession)
{
    start();
    const QByteArray pings = pingBatch();

    RawClient flood(server->port());
    ASSERT_TRUE(flood.handshake());
    ASSERT_TRUE(flood.upgrade());
    qint64 sent = 0;
    while (sent < 64 * 1024 * 1024 && flood.write(pings))
        sent += pings.size();
    EXPECT_TRUE(flood.ended) << "sent " << sent << " bytes of pings, stalled " << flood.stalled;

    RawClient reader(server->port());
    ASSERT_TRUE(reader.handshake());
    ASSERT_TRUE(reader.upgrade());
    int pinged = 0;
    for (qint64 written = 0; written < 16 * 1024 * 1024; written += pings.size()) {
        ASSERT_TRUE(reader.write(pings)) << "after " << written << " bytes";
        pinged += 100;
        ASSERT_TRUE(reader.readUntil([&] { return reader.pongs == pinged; })) << "after " << written << " bytes";
    }
    // Its token comes in a frame near the largest a client may send: what is read at a time
    // holds no frame back.
    QByteArray first = QStringLiteral("{\"auth-token\": \"%1\", \"padding\": \"\"}").arg(login()).toUtf8();
    first.insert(first.size() - 2, QByteArray(65535 - first.size(), 'x'));
    ASSERT_TRUE(reader.write(vantor::testing::WebSocketFrames::maskedText(first)));
    EXPECT_TRUE(reader.readUntil([&] { return reader.texts.contains("\"welcome\""); }));
}

// With a session, a client that reads nothing while signals are pushed to it is closed once
// more than its bound waits unsent, with a warning naming it; a client that reads them
// stays.
TEST_F(SignalChannelUnsentTest, AClientWithASessionThatReadsNothingIsClosedPastItsBound)
{
    start(256 * 1024);
    vantor::testing::LogCapture log;
    RawClient idle(server->port());
    ASSERT_TRUE(idle.handshake());
    ASSERT_TRUE(idle.upgrade());
    ASSERT_TRUE(welcome(idle, login()));

    auto control = std::make_shared<common::ServerControlService>(
        QUrl(QStringLiteral("https://127.0.0.1:1")), vantor::testing::TestCertificates::shared().serverCaCertificate);
    control->setAuthToken(login());
    control->setSignalUrl(QUrl(server->url()));
    auto channel = std::make_shared<remote::SignalClient>(control);
    auto reader = std::make_shared<CountingService>(control, channel);
    ASSERT_TRUE(channel->open(5000));
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 2; }));

    // Signals of 32 KiB, each once the reading client has it, up to 64 MiB.
    const QString message = QStringLiteral("{\"padding\": \"%1\"}").arg(QString(32 * 1024, QLatin1Char('x')));
    int sent = 0;
    while (server->clientCount() == 2 && sent < 2048) {
        emit dispatcher->meta()->signalDispatch(QStringLiteral("Demo"), message);
        ++sent;
        ASSERT_TRUE(eventually([&] { return reader->received == sent; })) << sent;
    }
    EXPECT_EQ(server->clientCount(), 1) << sent << " signals of 32 KiB were queued for a client that read none";
    EXPECT_EQ(log.count(QStringLiteral("from 127.0.0.1 with a session: it read nothing"), QtWarningMsg), 1);
    EXPECT_FALSE(idle.readUntil([] { return false; }));
    EXPECT_TRUE(idle.ended);

    emit dispatcher->meta()->signalDispatch(QStringLiteral("Demo"), message);
    EXPECT_TRUE(eventually([&] { return reader->received == sent + 1; }));
    EXPECT_EQ(server->clientCount(), 1);
}

// Connections from one port of one address, each reset at another stage (before TLS, after
// it, upgraded, with a session) and the next opened from the same port at once, so that
// the host may still hold the last as the next arrives: once they are gone, each has given
// its counts back once, and the address holds its cap again, no more.
TEST_F(SignalChannelUnsentTest, ConnectionsFromAReusedPortGiveTheirCountsBackOnce)
{
    start(4 * 1024 * 1024, 3);
    RawClient held(server->port());
    ASSERT_TRUE(held.handshake());
    ASSERT_TRUE(held.upgrade());
    ASSERT_TRUE(welcome(held, login()));

    quint16 port = 0;
    for (int round = 0; round < 40; ++round) {
        RawClient churn(server->port(), port);
        ASSERT_TRUE(churn.connected) << "round " << round;
        port = churn.sourcePort();
        // Each goes as far as it gets (the host may still count the last ones).
        const int stage = round % 4;
        if (stage >= 1 && churn.handshake() && stage >= 2 && churn.upgrade() && stage >= 3)
            welcome(churn, login());
        churn.reset();
    }

    // Two more connections are welcomed once the host has seen the churn end.
    std::vector<std::unique_ptr<RawClient>> more;
    ASSERT_TRUE(eventually([&] {
        auto next = std::make_unique<RawClient>(server->port());
        if (next->handshake() && next->upgrade() && welcome(*next, login()))
            more.push_back(std::move(next));
        return more.size() == 2;
    }));
    EXPECT_EQ(server->clientCount(), 3); // the held one among them
    RawClient beyond(server->port());
    EXPECT_FALSE(beyond.handshake() && beyond.upgrade());
}

} // namespace

namespace {

// A plain connection to 127.0.0.1:port from the source port given (0: any), bound with
// SO_REUSEADDR; -1 when it could not connect.
int plainConnection(quint16 port, quint16 sourcePort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(sourcePort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return ::close(fd), -1;
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return ::close(fd), -1;
    return fd;
}

// The first connection from a port sends its upgrade request and is reset while the
// listener (on this thread) looks at nothing; a second from the same port follows at once.
// The listener then holds both, with one address and port, and the WebSocket server
// upgrades the first (its request had arrived) and then the second: each upgraded socket is
// found as itself, so the second is not taken for the first and refused.
TEST(SignalListenerTest, ASocketUpgradedIsFoundAsItselfWhenItsPortIsReused)
{
    QObject owner; // of the upgraded sockets, deleted after the listener
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    host::SignalListener listener(&server, nullptr, host::SignalListener::Limits());
    QString error;
    ASSERT_TRUE(listener.listen(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
    std::vector<bool> upgrades; // what the listener answered for each upgraded socket
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket* socket = server.nextPendingConnection()) {
            socket->setParent(&owner);
            upgrades.push_back(listener.upgraded(socket));
            // The listener goes first: what closes later is none of its business.
            QObject::connect(socket, &QWebSocket::disconnected, &listener,
                             [&listener, socket] { listener.closed(socket); });
        }
    });
    const QByteArray request("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");

    const int first = plainConnection(listener.port(), 0);
    ASSERT_GE(first, 0);
    sockaddr_in source {};
    socklen_t length = sizeof source;
    ::getsockname(first, reinterpret_cast<sockaddr*>(&source), &length);
    // The listener accepts it (the kernel has it ready) and hands it to the server.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(::send(first, request.constData(), request.size(), MSG_NOSIGNAL), request.size());
    const linger none {1, 0};
    ::setsockopt(first, SOL_SOCKET, SO_LINGER, &none, sizeof none);
    ::close(first);
    const int second = plainConnection(listener.port(), ntohs(source.sin_port));
    ASSERT_GE(second, 0);
    ASSERT_EQ(::send(second, request.constData(), request.size(), MSG_NOSIGNAL), request.size());

    ASSERT_TRUE(eventually([&] { return upgrades.size() == 2; })) << upgrades.size() << " upgraded";
    EXPECT_EQ(upgrades, (std::vector<bool> {true, true}));
    ::close(second);
}

} // namespace
