#include "host/core/tasks/AsyncTaskService.h"
#include "host/net/web/WebServiceBase.h"
#include "tests/host/support/IsolatedRun.h"
#include "tests/host/support/TestCertificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>

using vantor::testing::TestCertificates;

TEST(HfeSimulatorProgram, RunsFromOneCommandAndPrintsEachRequest)
{
    auto const& certs = TestCertificates::shared();
    QProcess program;
    program.start(HFESIM_PROGRAM, {"--port", "0", "--cert", certs.serverCertificate, "--key", certs.serverKey, "--ca",
                                   certs.caCertificate, "--mode", "ok"});
    ASSERT_TRUE(program.waitForStarted(5000));
    QByteArray output;
    QRegularExpressionMatch listening;
    for (int i = 0; i < 50 && !listening.hasMatch(); ++i) {
        program.waitForReadyRead(100);
        output += program.readAllStandardOutput();
        listening = QRegularExpression("listening on (https://127\\.0\\.0\\.1:\\d+)").match(QString::fromUtf8(output));
    }
    ASSERT_TRUE(listening.hasMatch()) << output.toStdString();

    QFile bundle(certs.clientBundle);
    ASSERT_TRUE(bundle.open(QIODevice::ReadOnly));
    QSslKey key;
    QSslCertificate certificate;
    ASSERT_TRUE(QSslCertificate::importPkcs12(&bundle, &key, &certificate, nullptr, certs.password.toUtf8()));
    auto configuration = new QSslConfiguration();
    configuration->setPrivateKey(key);
    configuration->setLocalCertificate(certificate);
    configuration->setCaCertificates(QSslCertificate::fromPath(certs.serverCaCertificate));
    auto tasks = vexo::common::AsyncTaskService::create();
    vexo::common::WebServiceBase web(tasks, "", QCoreApplication::instance()->thread());
    web.setSslConfiguration(configuration);
    auto task = web.doPost(listening.captured(1) + "/api/CardRead", "[\n    {}\n]", {}, false, false, 5000);
    task->runSync(false);
    EXPECT_EQ(task->state(), vexo::common::AsyncTask::State::Finished);

    for (int i = 0; i < 50 && !output.contains("POST /api/CardRead"); ++i) {
        program.waitForReadyRead(100);
        output += program.readAllStandardOutput();
    }
    EXPECT_TRUE(output.contains("POST /api/CardRead")) << output.toStdString();
    EXPECT_TRUE(output.contains("Selvaran Test Client")) << output.toStdString();
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(5000));
}

TEST(HfeSimulatorProgram, RefusesBadOptionsWithExitStatusTwo)
{
    auto const& certs = TestCertificates::shared();
    const QStringList tls{"--cert", certs.serverCertificate, "--key", certs.serverKey};
    const QList<QPair<QStringList, QString>> cases{
        {{"--port", "abc"}, "the port must be a number from 0 to 65535"},
        {{"--port", "70000"}, "the port must be a number from 0 to 65535"},
        {{"--port", "-1"}, "the port must be a number from 0 to 65535"},
        {{"--mode", "slow"}, "unknown mode slow"},
        {{"--mode", "error", "--status", "99"}, "the status must be between 100 and 599"},
        {{"--idle-timeout", "soon"}, "the idle time-out must be a number of milliseconds, 0 or more"},
        {{"--colour"}, "Unknown option 'colour'"},
        {{"--port"}, "Missing value after '--port'"},
        {{}, "--ca is required (or --no-client-cert or --plain)"},
    };
    for (auto const& c : cases) {
        QProcess program;
        program.start(HFESIM_PROGRAM, tls + c.first);
        ASSERT_TRUE(program.waitForFinished(10000)) << c.first.join(' ').toStdString();
        EXPECT_EQ(program.exitCode(), 2) << c.first.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(c.second))
            << c.first.join(' ').toStdString();
    }
}

// The help, and with --help-all Qt's own options too: nothing starts, no file is made.
TEST(HfeSimulatorProgram, TheHelpStartsNothing)
{
    vantor::testing::expectHelpStartsNothing(
        HFESIM_PROGRAM, {{"--help", {"--no-client-cert"}}, {"--help-all", {"--no-client-cert", "--qmljsdebugger <value>"}}});
}
