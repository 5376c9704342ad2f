// A TLS connection's ClientHello as it arrives at the signal channel's listener (on this
// thread, so that the test chooses what arrives in one turn of the event loop): one that
// comes in two writes waits for its rest, even when the listener looked at it, for a
// newer connection of its full address, while its own wake was due; one whose peer ends
// its sending before it is whole is closed.
#include "host/net/signal/SignalListener.h"

#include "tests/host/net/signal/ClientHellos.h"
#include "tests/host/net/signal/RawPeer.h"
#include "tests/host/support/Eventually.h"
#include "tests/host/support/TestCertificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vantor;
using vantor::testing::ClientHellos;
using vantor::testing::RawPeer;
using vantor::testing::eventually;

namespace {

// The listener's turns of the event loop for what has already arrived.
void turn()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QSslConfiguration serverTls()
{
    auto const& certificates = vantor::testing::TestCertificates::shared();
    QFile keyFile(certificates.serverKey);
    EXPECT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray keyBytes = keyFile.readAll();
    QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromPath(certificates.serverCertificate, QSsl::Pem));
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// Its address may hold two connections: a third makes one without a session give way.
// A's ClientHello is cut in two: its first piece arrives in the same turn as the third
// connection, so that the listener looks at A for it, raising the bytes A's notifier waits
// for, while A's own wake (for fewer) is due; B, stalled after its first byte, gives way.
// Then A sends the rest of its ClientHello and is answered, or ends its sending and is
// closed.
TEST(SignalListenerGreetingTest, AClientHelloInTwoWritesWaitsForItsRestUnlessItsPeerEndsItsSending)
{
    const std::string hello = ClientHellos::first();
    const QSslConfiguration tls = serverTls();
    struct Row {
        const char* what;
        std::function<void(RawPeer&)> then;
        bool answered;
    };
    for (Row const& row : {Row {"the rest sent", [&hello](RawPeer& a) { a.send(hello.substr(100)); }, true},
                           Row {"its sending ended", [](RawPeer& a) { a.endSending(); }, false}}) {
        SCOPED_TRACE(row.what);
        QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::SecureMode);
        host::SignalListener::Limits limits;
        limits.maxConnectionsPerPeer = 2;
        limits.handshakeTimeoutMs = 600000;
        host::SignalListener listener(&server, &tls, limits);
        QString error;
        ASSERT_TRUE(listener.listen(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();

        // Each has sent its first byte, and the listener has seen it.
        RawPeer a("127.0.0.1", listener.port());
        a.send(hello.substr(0, 1));
        ASSERT_TRUE(a.arrived());
        turn();
        RawPeer b("127.0.0.1", listener.port());
        b.send(hello.substr(0, 1));
        ASSERT_TRUE(b.arrived());
        turn();
        a.send(hello.substr(1, 99));
        ASSERT_TRUE(a.arrived());
        RawPeer newer("127.0.0.1", listener.port());
        turn();
        ASSERT_TRUE(eventually([&] {
            b.look();
            return b.closed;
        }));

        row.then(a);
        ASSERT_TRUE(eventually([&] {
            a.look();
            return a.answered || a.closed;
        }));
        EXPECT_EQ(a.answered, row.answered);
        EXPECT_EQ(a.closed, !row.answered);
        newer.look();
        EXPECT_FALSE(newer.closed);
    }
}

} // namespace
