// The console client checks its commands before it logs in and writes its errors to
// standard error in words.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

struct ClientRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ClientRun runClient(QStringList const& arguments)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SELVARAN_PASSWORD", "not-used");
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
