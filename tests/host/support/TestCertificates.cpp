/*
 * make runs the script named by SELVARAN_CERT_SCRIPT under bash with the target folder and
 * password. It throws with the script's standard error when the script takes more than 60 seconds,
 * ends abnormally or exits nonzero. Otherwise it fills in the fixed file names inside that folder.
 * shared() makes one set on first use, in a temporary folder that lasts until the program ends.
 */
#include "tests/host/support/TestCertificates.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace vantor {
namespace testing {

TestCertificates TestCertificates::make(QString const& directory, QString const& password)
{
    QProcess process;
    process.start(QStringLiteral("bash"), {QStringLiteral(SELVARAN_CERT_SCRIPT), directory, password});
    // The paths below are only filled in after the script has succeeded, so a returned set always
    // comes from a completed run.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("Making test certificates failed: " +
                                 process.readAllStandardError().toStdString());
    QDir dir(directory);
    TestCertificates c;
    c.directory = directory;
    c.password = password;
    c.caCertificate = dir.filePath("ca.crt");
    c.serverCaCertificate = dir.filePath("server-ca.crt");
    c.serverCertificate = dir.filePath("server.crt");
    c.serverKey = dir.filePath("server.key");
    c.clientCertificate = dir.filePath("client.crt");
    c.clientKey = dir.filePath("client.key");
    c.clientBundle = dir.filePath("client.p12");
    c.rogueBundle = dir.filePath("rogue.p12");
    return c;
}

TestCertificates const& TestCertificates::shared()
{
    // Function-local statics are set up once, even when several threads call at the same time, and
    // the folder holding the files stays until the program exits.
    static std::unique_ptr<QTemporaryDir> folder(new QTemporaryDir());
    static TestCertificates certificates = make(folder->path() + QStringLiteral("/certs"));
    return certificates;
}

} // namespace testing
} // namespace vantor
