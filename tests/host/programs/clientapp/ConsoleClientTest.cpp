// The console client checks its commands before it logs in and writes its errors to
// standard error in words; against the host program, an administrator limited to a
// company logs in for it with --company and is answered.
#include "tests/host/programs/clientapp/CompanyAdministratorDatabase.h"
#include "tests/host/programs/clientapp/HostProgramProcess.h"
#include "tests/host/support/LoopbackIpv6.h"
#include "tests/host/support/TestCertificates.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ClientRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ClientRun runClient(QStringList const& arguments, QString const& password = QStringLiteral("not-used"))
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SELVARAN_PASSWORD", password);
    client.setProcessEnvironment(env);
    client.start(CLIENT_PROGRAM, arguments);
    ClientRun run;
    if (!client.waitForFinished(60000))
        return run;
    run.exitCode = client.exitCode();
    run.out = QString::fromUtf8(client.readAllStandardOutput());
    run.err = QString::fromUtf8(client.readAllStandardError());
    return run;
}

// A loopback server address at which nothing listens.
QString closedServer()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("https://127.0.0.1:%1").arg(port);
}

} // namespace

TEST(ConsoleClient, BadCommandsAreRefusedBeforeLoggingIn)
{
    const QStringList login{"--server", closedServer(), "--user", "admin"};
    const QList<QPair<QStringList, QString>> cases{
        {{"health-check"}, "health-check needs ID"},
        {{"health-check", "abc"}, "health-check needs ID"},
        {{"cancel-health-check", "1"}, "cancel-health-check needs MS"},
        {{"watch", "soon"}, "watch needs SECONDS"},
        {{"get-config", "frobnicate"}, "unknown command frobnicate"},
        {{"--company", "acme", "get-config"}, "--company acme: needs a company's id, or -1 for every company"},
        {{"--company", "-2", "get-config"}, "--company -2: needs a company's id"},
        {{"--company", "2147483648", "get-config"}, "--company 2147483648: needs a company's id"},
    };
    for (auto const& c : cases) {
        const ClientRun run = runClient(login + c.first);
        EXPECT_EQ(run.exitCode, 2) << c.first.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.second)) << c.first.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("log-in")) << "no log-in was tried: " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    const ClientRun unknownOption = runClient({"--no-such-option", "sync"});
    EXPECT_EQ(unknownOption.exitCode, 2);
    EXPECT_TRUE(unknownOption.err.contains("no-such-option")) << unknownOption.err.toStdString();
}

TEST(ConsoleClient, ATransportFailureIsReportedOnStandardErrorInWords)
{
    const ClientRun run = runClient({"--server", closedServer(), "--user", "admin", "sync"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("selvaran_client: log-in to https://127.0.0.1:")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("connection refused")) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("failed")) << run.out.toStdString();
}

// The host program on a database where acme-admin's only group manages Acme: with
// --company Acme the console client logs in and get-config answers; without a company
// or for another, the log-in is refused.
TEST(ConsoleClient, AnAdministratorLimitedToACompanyLogsInForIt)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("host.sqlite"));
    const QString password = QStringLiteral("acme-Pw-61c0de");
    vantor::testing::CompanyAdministratorDatabase companies;
    ASSERT_TRUE(companies.make(database, QStringLiteral("acme-admin"), password));
    auto const& certificates = vantor::testing::TestCertificates::shared();
    vantor::testing::HostProgramProcess host;
    ASSERT_TRUE(host.start(QStringLiteral(HOST_PATH),
                           {"--db", database, "--key-file", dir.filePath("password.key"), "--plugin",
                            QStringLiteral(PLUGIN_PATH), "--listen", "127.0.0.1:0", "--server-cert",
                            certificates.serverCertificate, "--server-key", certificates.serverKey}));
    const QStringList login{"--server", host.serverUrl(), "--ca", certificates.serverCaCertificate,
                            "--plugin", QStringLiteral(PLUGIN_PATH), "--user", "acme-admin"};

    const ClientRun forAcme =
        runClient(login + QStringList{"--company", QString::number(companies.acme), "get-config"}, password);
    EXPECT_EQ(forAcme.exitCode, 0) << forAcme.err.toStdString();
    EXPECT_TRUE(forAcme.out.contains("logged in as acme-admin")) << forAcme.out.toStdString();
    EXPECT_TRUE(forAcme.out.contains("ignoreSsl: false")) << forAcme.out.toStdString();

    for (auto const& company : {QStringList{}, QStringList{"--company", QString::number(companies.beta)}}) {
        const ClientRun refused = runClient(login + company + QStringList{"get-config"}, password);
        EXPECT_EQ(refused.exitCode, 1) << company.join(' ').toStdString();
        EXPECT_TRUE(refused.err.contains("log-in to " + host.serverUrl() + " failed: Log-in refused"))
            << refused.err.toStdString();
        EXPECT_FALSE(refused.out.contains("ignoreSsl")) << refused.out.toStdString();
    }
}

// A host on the IPv6 loopback address, as users write it ([::1]:0): the console client
// logs in at the server URL the host prints, and opens the signal channel at the URL the
// host gives it.
TEST(ConsoleClient, LogsInAtTheUrlAHostOnIpv6Prints)
{
    const std::string noIpv6 = vantor::testing::loopbackIpv6Missing();
    if (!noIpv6.empty())
        GTEST_SKIP() << noIpv6;
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("host.sqlite"));
    const QString password = QStringLiteral("acme-Pw-61c0de");
    vantor::testing::CompanyAdministratorDatabase companies;
    ASSERT_TRUE(companies.make(database, QStringLiteral("acme-admin"), password));
    auto const& certificates = vantor::testing::TestCertificates::shared();
    vantor::testing::HostProgramProcess host;
    ASSERT_TRUE(host.start(QStringLiteral(HOST_PATH),
                           {"--db", database, "--key-file", dir.filePath("password.key"), "--plugin",
                            QStringLiteral(PLUGIN_PATH), "--listen", "[::1]:0", "--server-cert",
                            certificates.serverCertificate, "--server-key", certificates.serverKey}));
    EXPECT_TRUE(host.serverUrl().startsWith("https://[::1]:")) << host.serverUrl().toStdString();

    const ClientRun run = runClient({"--server", host.serverUrl(), "--ca", certificates.serverCaCertificate, "--plugin",
                                     QStringLiteral(PLUGIN_PATH), "--user", "acme-admin", "--company",
                                     QString::number(companies.acme), "get-config"},
                                    password);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("logged in as acme-admin")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("ignoreSsl: false")) << run.out.toStdString();
    EXPECT_FALSE(run.err.contains("signal channel not open")) << run.err.toStdString();
}
