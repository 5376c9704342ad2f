#include "host/testing/hfesim/HfeSimulator.h"
#include "tests/host/support/Eventually.h"
#include "tests/host/support/SimulatorOptions.h"
#include "tests/host/support/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using vantor::hfesim::HfeSimulator;
using vantor::testing::eventually;
using vantor::testing::TestCertificates;

namespace {

// A server certificate that reads well but that TLS will not use: its RSA key has 512
// bits, below what OpenSSL takes at any security level above 0.
bool makeUnusableServerCertificate(QString const& directory)
{
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:512", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                              "-keyout", directory + "/weak.key", "-out", directory + "/weak.crt"});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

enum class Client {
    Garbage,          // bytes that are no TLS
    NoCertificate,    // TLS without a client certificate
    RogueCertificate, // a client certificate the CA never signed
    AnyTls,           // TLS that takes any server certificate, with none of its own
};

std::unique_ptr<QTcpSocket> connectClient(Client kind, quint16 port)
{
    if (kind == Client::Garbage) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        socket->write("\x01\x02 not a TLS record\r\n\r\n");
        return socket;
    }
    auto const& certs = TestCertificates::shared();
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (kind == Client::RogueCertificate) {
        QFile bundle(certs.rogueBundle);
        QSslKey key;
        QSslCertificate certificate;
        if (bundle.open(QIODevice::ReadOnly) &&
            QSslCertificate::importPkcs12(&bundle, &key, &certificate, nullptr, certs.password.toUtf8())) {
            configuration.setPrivateKey(key);
            configuration.setLocalCertificate(certificate);
        }
    }
    socket->setSslConfiguration(configuration);
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return socket;
}

} // namespace

// A TLS handshake that fails ends its connection at once: the client sees the simulator
// close it, and the simulator keeps nothing of it open.
TEST(HfeSimulator, AFailedHandshakeClosesTheConnection)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(makeUnusableServerCertificate(folder.path()));
    HfeSimulator::Options unusable;
    unusable.certificatePath = folder.filePath("weak.crt");
    unusable.keyPath = folder.filePath("weak.key");
    unusable.requireClientCertificate = false;

    const struct {
        const char* name;
        HfeSimulator::Options options;
        Client client;
    } cases[] = {
        {"garbage instead of a handshake", vantor::testing::simulatorOptions(), Client::Garbage},
        {"no client certificate", vantor::testing::simulatorOptions(), Client::NoCertificate},
        {"a client certificate of another CA", vantor::testing::simulatorOptions(), Client::RogueCertificate},
        {"a server certificate TLS does not use", unusable, Client::AnyTls},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        HfeSimulator simulator(c.options);
        QString error;
        ASSERT_TRUE(simulator.start(&error)) << error.toStdString();
        const auto socket = connectClient(c.client, simulator.port());
        ASSERT_TRUE(socket->waitForConnected(10000)) << socket->errorString().toStdString();
        EXPECT_TRUE(eventually([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_TRUE(eventually([&] { return simulator.openConnections() == 0; }));
        EXPECT_EQ(simulator.refusedConnections(), 1);
        EXPECT_EQ(simulator.requestCount(), 0);
    }
}
