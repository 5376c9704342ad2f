#pragma once

#include <QString>

namespace vantor {
namespace testing {

// Throw-away TLS material made with the openssl command (host/testing/hfesim/make-test-certs.sh):
// a client CA, a server CA with a server certificate for 127.0.0.1, ::1 and localhost, a client certificate of the CA,
// the client's PKCS#12 bundle protected by password, and a bundle the CA never signed.
struct TestCertificates {
    QString directory;
    QString password;
    QString caCertificate;       // the CA of client certificates (the simulator accepts its clients)
    QString serverCaCertificate; // the CA of the simulator's certificate (clients trust it)
    QString serverCertificate;
    QString serverKey;
    QString clientCertificate;
    QString clientKey;
    QString clientBundle;
    QString rogueBundle;

    // Makes the material into directory; throws std::runtime_error when openssl fails.
    static TestCertificates make(QString const& directory, QString const& password = QStringLiteral("test-password"));
    // Made once per process in a temporary folder removed at exit.
    static TestCertificates const& shared();
};

} // namespace testing
} // namespace vantor
