// The console client checks its commands before it logs in and writes its errors to
// standard error in words (a throttled log-in too); against the host program, an
// administrator limited to a company logs in for it with --company and is answered, and
// a cancelled health check reaches the host as the call and its cancellation. The help
// and the desktop client's command-line errors need no display.
#include "host/testing/hfesim/HfeSimulator.h"
#include "tests/host/programs/clientapp/CompanyAdministratorDatabase.h"
#include "tests/host/programs/clientapp/HostProgramProcess.h"
#include "tests/host/support/IsolatedRun.h"
#include "tests/host/support/LoopbackIpv6.h"
#include "tests/host/support/SimulatorOptions.h"
#include "tests/host/support/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ClientRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Without a display: neither the console client nor a command-line error of the desktop
// client needs one.
ClientRun runClient(QStringList const& arguments, QString const& password = QStringLiteral("not-used"),
                    QString const& loggingRules = QString())
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto const& display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_LOGGING_RULES"})
        env.remove(QString::fromLatin1(display));
    env.insert("SELVARAN_PASSWORD", password);
    if (!loggingRules.isEmpty())
        env.insert("QT_LOGGING_RULES", loggingRules);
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

// A host program listening at the address, on a database where acme-admin (password
// companyAdminPassword) is an administrator whose only group manages Acme.
const QString companyAdminPassword = QStringLiteral("acme-Pw-61c0de");

bool startCompanyHost(QTemporaryDir const& dir, QString const& listen,
                      vantor::testing::CompanyAdministratorDatabase& companies,
                      vantor::testing::HostProgramProcess& host)
{
    const QString database = dir.filePath(QStringLiteral("host.sqlite"));
    if (!companies.make(database, QStringLiteral("acme-admin"), companyAdminPassword))
        return false;
    auto const& certificates = vantor::testing::TestCertificates::shared();
    return host.start(QStringLiteral(HOST_PATH),
                      {"--db", database, "--key-file", dir.filePath("password.key"), "--plugin",
                       QStringLiteral(PLUGIN_PATH), "--listen", listen, "--server-cert",
                       certificates.serverCertificate, "--server-key", certificates.serverKey});
}

} // namespace

// Through the program, without a display: a command line it cannot run ends it with the
// status and the message of ClientCommandLineTest's tables, before any log-in and before
// anything needs a display (the desktop client's rows, without commands, never make its
// application). A plug-in that cannot be loaded ends it with 1, on either road.
TEST(ConsoleClient, BadCommandLinesAreRefusedBeforeLoggingInOrNeedingADisplay)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("some-file"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const QStringList login{"--server", closedServer(), "--user", "admin"};
    struct Row {
        QStringList arguments;
        int status;
        QString message;
    };
    const QList<Row> cases{
        {login + QStringList{"health-check", "-1"}, 2, "health-check needs ID, a whole number of 0 or more, not -1"},
        {login + QStringList{"get-config", "frobnicate"}, 2, "unknown command frobnicate"},
        {login + QStringList{"--in-process", file, "get-config"}, 2, "--in-process is for the desktop client only"},
        {login + QStringList{"--ca=", "get-config"}, 2, "--ca needs a file name"},
        {QStringList{"--user", "admin", "--server=", "get-config"}, 2, "--server needs an https URL with a host"},
        {QStringList{"--user", "admin", "--server", "http://127.0.0.1:8443", "get-config"}, 2,
         "--server http://127.0.0.1:8443: needs an https URL with a host"},
        {login + QStringList{"--plugin", missing, "get-config"}, 1, "cannot load the plug-in: " + missing + ": no such file"},
        {login + QStringList{"--company", "abc"}, 2, "--company abc: needs a company's id, or -1 for every company"},
        {login + QStringList{"--seed"}, 2, "--seed fills an in-process database"},
        {login + QStringList{"--ca", missing}, 2, "--ca " + missing + ": no such readable file"},
        {login + QStringList{"--ca", dir.path()}, 2, "--ca " + dir.path() + ": no such readable file"},
        {login + QStringList{"--ca="}, 2, "--ca needs a file name"},
        {login + QStringList{"--in-process="}, 2, "--in-process needs a file name"},
        {login + QStringList{"--in-process", dir.path()}, 2, "--in-process " + dir.path() + ": is a folder, not a file"},
        {login + QStringList{"--plugin", missing}, 1, "cannot load the plug-in: " + missing + ": no such file"},
        {login + QStringList{"--plugin="}, 2, "--plugin needs a file name"},
        {login + QStringList{"--lang", "xx"}, 2, "--lang xx: unknown language (known: hu)"},
        {login + QStringList{"--screenshot="}, 2, "--screenshot needs a file name"},
    };
    for (auto const& c : cases) {
        const std::string row = c.arguments.join(' ').toStdString();
        const ClientRun run = runClient(c.arguments);
        EXPECT_EQ(run.exitCode, c.status) << row << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("selvaran_client: " + c.message)) << row << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("log-in")) << "no log-in was tried: " << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    const ClientRun unknownOption = runClient({"--no-such-option", "sync"});
    EXPECT_EQ(unknownOption.exitCode, 2);
    EXPECT_TRUE(unknownOption.err.contains("no-such-option")) << unknownOption.err.toStdString();
}

// The help without a display; --help-all adds Qt's own options (those of the desktop
// client's QApplication). Neither starts a client nor makes a file, also in a session
// without a runtime folder (Qt's GUI start would make one in the temporary folder).
TEST(ConsoleClient, TheHelpNeedsNoDisplayAndMakesNoFile)
{
    const QString qtPlatformOption = QRegularExpression::escape("--platform <platformName[:options]>");
    const QList<QPair<QString, QStringList>> helps{
        {"--help", {"--in-process <file>", "get-config"}},
        {"--help-all", {"--in-process <file>", "get-config", qtPlatformOption, "--qmljsdebugger"}}};
    vantor::testing::expectHelpStartsNothing(CLIENT_PROGRAM, helps);
    vantor::testing::expectHelpStartsNothing(CLIENT_PROGRAM, helps, vantor::testing::RuntimeFolder::Missing);
}

// --help-all with --plugin: Qt's application does not take our plug-in for one of its
// own (Qt would refuse it as no plug-in of its kind).
TEST(ConsoleClient, TheHelpWithQtOptionsLeavesThePlugInToTheClient)
{
    const auto run =
        vantor::testing::runIsolated(CLIENT_PROGRAM, {"--help-all", "--plugin", QStringLiteral(PLUGIN_PATH)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("--qmljsdebugger")) << run.out.toStdString();
    EXPECT_EQ(run.err.toStdString(), "");
    EXPECT_EQ(run.made.join(' ').toStdString(), "");
}

// The desktop client loads the plug-in that --plugin names (QApplication would take the
// option for one of Qt's own and leave the default in its place): a file that is none
// ends it with 1 before any log-in.
TEST(ConsoleClient, TheDesktopClientLoadsThePlugInItIsGiven)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.so"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("junk");
    file.close();
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SELVARAN_PASSWORD", "not-used");
    client.setProcessEnvironment(env);
    client.start(CLIENT_PROGRAM, {"--plugin", junk, "--in-process", dir.filePath("client.sqlite"), "--user", "admin",
                                  "--screenshot", dir.filePath("window.png")});
    ASSERT_TRUE(client.waitForFinished(60000));
    const QString err = QString::fromUtf8(client.readAllStandardError());
    EXPECT_EQ(client.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("selvaran_client: cannot load the plug-in: " + junk)) << err.toStdString();
    EXPECT_FALSE(err.contains("No such plugin")) << "Qt took --plugin for its own: " << err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("window.png")));
}

// A log-in the server refuses for a while (429, too many failed log-ins from this
// address) or cannot check now (503) is told for what it is, with the Retry-After, and
// not as a wrong password; the client exits with 1, as for any failed log-in.
TEST(ConsoleClient, AThrottledLogInNamesItsCause)
{
    using vantor::hfesim::HfeSimulator;
    auto const& certificates = vantor::testing::TestCertificates::shared();
    HfeSimulator::Options serverOptions;
    serverOptions.certificatePath = certificates.serverCertificate;
    serverOptions.keyPath = certificates.serverKey;
    serverOptions.requireClientCertificate = false;
    serverOptions.mode = HfeSimulator::Mode::Raw;
    HfeSimulator server(serverOptions);
    ASSERT_TRUE(server.start());
    const QList<QPair<QByteArray, QString>> cases{
        {"429 Too Many Requests\r\nRetry-After: 7\r\nContent-Length: 25\r\n\r\nToo many log-in attempts.",
         "failed: Too many log-in attempts from this address: try again in 7 seconds (status 429)"},
        {"503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 25\r\n\r\nToo many log-ins waiting.",
         "failed: The server is busy: try again in 1 second (status 503)"},
    };
    for (auto const& c : cases) {
        server.setRawReplies({{"HTTP/1.1 " + c.first}});
        const ClientRun run = runClient({"--server", server.baseUrl(), "--ca", certificates.serverCaCertificate,
                                         "--user", "admin", "get-config"});
        EXPECT_EQ(run.exitCode, 1) << c.first.toStdString();
        EXPECT_TRUE(run.err.contains("selvaran_client: log-in to " + server.baseUrl() + " " + c.second))
            << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("logged in")) << run.out.toStdString();
    }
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
    vantor::testing::CompanyAdministratorDatabase companies;
    vantor::testing::HostProgramProcess host;
    ASSERT_TRUE(startCompanyHost(dir, QStringLiteral("127.0.0.1:0"), companies, host));
    auto const& certificates = vantor::testing::TestCertificates::shared();
    const QStringList login{"--server", host.serverUrl(), "--ca", certificates.serverCaCertificate,
                            "--plugin", QStringLiteral(PLUGIN_PATH), "--user", "acme-admin"};

    const ClientRun forAcme = runClient(login + QStringList{"--company", QString::number(companies.acme), "get-config"},
                                        companyAdminPassword);
    EXPECT_EQ(forAcme.exitCode, 0) << forAcme.err.toStdString();
    EXPECT_TRUE(forAcme.out.contains("logged in as acme-admin")) << forAcme.out.toStdString();
    EXPECT_TRUE(forAcme.out.contains("ignoreSsl: false")) << forAcme.out.toStdString();

    for (auto const& company : {QStringList{}, QStringList{"--company", QString::number(companies.beta)}}) {
        const ClientRun refused = runClient(login + company + QStringList{"get-config"}, companyAdminPassword);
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
    vantor::testing::CompanyAdministratorDatabase companies;
    vantor::testing::HostProgramProcess host;
    ASSERT_TRUE(startCompanyHost(dir, QStringLiteral("[::1]:0"), companies, host));
    auto const& certificates = vantor::testing::TestCertificates::shared();
    EXPECT_TRUE(host.serverUrl().startsWith("https://[::1]:")) << host.serverUrl().toStdString();

    const ClientRun run = runClient({"--server", host.serverUrl(), "--ca", certificates.serverCaCertificate, "--plugin",
                                     QStringLiteral(PLUGIN_PATH), "--user", "acme-admin", "--company",
                                     QString::number(companies.acme), "get-config"},
                                    companyAdminPassword);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("logged in as acme-admin")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("ignoreSsl: false")) << run.out.toStdString();
    EXPECT_FALSE(run.err.contains("signal channel not open")) << run.err.toStdString();
}

// cancel-health-check starts the call and cancels it MS ms after it went out, also at
// once (0): the host program gets the call and the cancellation of that call's request
// id, whichever of the two reaches it first (the HFE never answers: only the
// cancellation, or the host's own time limit, ends the call). The client knows when its
// call went out also when info lines are turned off, and keeps them hidden.
TEST(ConsoleClient, CancellingAHealthCheckCancelsTheCallTheHostGot)
{
    using vantor::hfesim::HfeSimulator;
    auto const& certificates = vantor::testing::TestCertificates::shared();
    HfeSimulator::Options hfeOptions = vantor::testing::simulatorOptions();
    hfeOptions.mode = HfeSimulator::Mode::Hang;
    HfeSimulator hfe(hfeOptions);
    ASSERT_TRUE(hfe.start());
    QTemporaryDir dir;
    vantor::testing::HostProgramProcess host;
    ASSERT_TRUE(host.start(QStringLiteral(HOST_PATH),
                           {"--db", dir.filePath("host.sqlite"), "--key-file", dir.filePath("password.key"), "--plugin",
                            QStringLiteral(PLUGIN_PATH), "--trust-ca", certificates.serverCaCertificate, "--listen",
                            "127.0.0.1:0", "--server-cert", certificates.serverCertificate, "--server-key",
                            certificates.serverKey, "--timeout", "2000", "--verbose"}));
    const QString password = QStringLiteral("cancel-Pw-5e1f");
    ASSERT_TRUE(host.addAdministrator(QStringLiteral("admin"), password));
    ASSERT_TRUE(host.command(QStringLiteral("configure %1 %2 %3 GATE-01 GATE-02")
                                 .arg(hfe.baseUrl(), certificates.clientBundle, certificates.password),
                             "configured HFE 1"));
    const QStringList login{"--server", host.serverUrl(), "--ca", certificates.serverCaCertificate,
                            "--plugin", QStringLiteral(PLUGIN_PATH), "--user", "admin"};
    const QRegularExpression called(QStringLiteral("SelvaranAPIServiceDispatcher: doHfeHealthCheck request id "
                                                   "\\{([0-9a-f-]+)\\}"));
    struct Case {
        const char* after;
        QString loggingRules;
    };
    for (auto const& c : {Case{"0", QString()}, Case{"1", QString()}, Case{"0", "default.info=false"}}) {
        SCOPED_TRACE(std::string(c.after) + " " + c.loggingRules.toStdString());
        const int from = host.output().size();
        const ClientRun run = runClient(login + QStringList{"cancel-health-check", "1", c.after}, password, c.loggingRules);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("health check of HFE 1: cancelled")) << run.out.toStdString();
        ASSERT_TRUE(host.waitFor("SelvaranAPIServiceDispatcher: doHfeHealthCheck request id {", from));
        const QRegularExpressionMatch call = called.match(QString::fromUtf8(host.output().mid(from)));
        ASSERT_TRUE(call.hasMatch());
        const QByteArray requestId = call.captured(1).toUtf8();
        EXPECT_TRUE(host.waitFor("SelvaranAPIServiceDispatcher: Task cancelled: QUuid(\"{" + requestId + "}\")", from));
        if (c.loggingRules.isEmpty())
            EXPECT_TRUE(run.err.contains("Dispatching cancellation of SelvaranAPIService::doHfeHealthCheck - Request ID: "
                                         "QUuid(\"{" + requestId + "}\")"))
                << run.err.toStdString();
        else
            EXPECT_FALSE(run.err.contains("Request ID")) << "info lines stay hidden: " << run.err.toStdString();
    }
}
