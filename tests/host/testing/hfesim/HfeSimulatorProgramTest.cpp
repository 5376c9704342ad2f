/*
 * Runs the built simulator program as a child process and checks it only from outside. One command
 * line must start a TLS server that answers a client holding the shared test certificates and
 * prints each request on standard output. Refused command lines must end with status 2, and
 * unusable files with status 1, each with one line on standard error. The help options must start
 * nothing. All cases use the process-wide material from TestCertificates::shared().
 */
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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using vantor::testing::TestCertificates;

TEST(HfeSimulatorProgram, RunsFromOneCommandAndPrintsEachRequest)
{
    auto const& certs = TestCertificates::shared();
    QProcess program;
    // Port 0 lets the system choose a free port. The program's "listening on" line is where the
    // loop below reads the chosen port back.
    program.start(HFESIM_PROGRAM, {"--port", "0", "--cert", certs.serverCertificate, "--key", certs.serverKey, "--ca",
                                   certs.caCertificate, "--mode", "ok"});
    ASSERT_TRUE(program.waitForStarted(5000));
    QByteArray output;
    QRegularExpressionMatch listening;
    // Polls for at most 50 rounds of 100 ms, about five seconds. Output is accumulated because the
    // line may arrive split across several reads.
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
    // The bundle holds a key and certificate signed by the client CA passed with --ca, so the
    // simulator accepts this client.
    ASSERT_TRUE(QSslCertificate::importPkcs12(&bundle, &key, &certificate, nullptr, certs.password.toUtf8()));
    auto configuration = new QSslConfiguration();
    configuration->setPrivateKey(key);
    configuration->setLocalCertificate(certificate);
    // Trusts the server CA, so the handshake can verify the simulator's certificate for 127.0.0.1.
    configuration->setCaCertificates(QSslCertificate::fromPath(certs.serverCaCertificate));
    auto tasks = vexo::common::AsyncTaskService::create();
    vexo::common::WebServiceBase web(tasks, "", QCoreApplication::instance()->thread());
    web.setSslConfiguration(configuration);
    auto task = web.doPost(listening.captured(1) + "/api/CardRead", "[\n    {}\n]", {}, false, false, 5000);
    task->runSync(false);
    EXPECT_EQ(task->state(), vexo::common::AsyncTask::State::Finished);

    // The request line may be printed after the answer reached the client, so standard output is
    // polled again in the same way.
    for (int i = 0; i < 50 && !output.contains("POST /api/CardRead"); ++i) {
        program.waitForReadyRead(100);
        output += program.readAllStandardOutput();
    }
    EXPECT_TRUE(output.contains("POST /api/CardRead")) << output.toStdString();
    EXPECT_TRUE(output.contains("Selvaran Test Client")) << output.toStdString();
    // terminate() asks the child to stop. waitForFinished checks that it does so within five
    // seconds, so no process outlives the test.
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(5000));
}

// The program ends at once with the status of what went wrong and says it on standard
// error: 2 for a command line it refuses (every such line: SimulatorCommandLineTest), 1
// when what it was given cannot start a simulator (named: both files when the key is
// not the certificate's).
TEST(HfeSimulatorProgram, EndsWithTheStatusOfWhatWentWrong)
{
    auto const& certs = TestCertificates::shared();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath("missing.pem");
    // A named pipe that nothing writes: reading it would wait for ever.
    const QString pipe = folder.filePath("pipe.pem");
    // mkfifo returns 0 on success. The pipe lives in the temporary folder and is removed with it.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Appended to the cases that must get past the --ca requirement, so each failure comes from
    // the file named and not from a missing CA.
    const QStringList clients{"--ca", certs.caCertificate};
    const struct {
        QStringList arguments;
        int status;
        QString error;
    } cases[] = {
        {{"--colour"}, 2, "hfesim: Unknown option 'colour'."},
        {{"--port", "0", "--plain", "extra"}, 2, "hfesim: unexpected argument extra"},
        {QStringList{"--port", "0", "--cert", certs.serverCertificate, "--key", certs.clientKey} + clients, 1,
         "hfesim: The key " + certs.clientKey + " does not belong to the certificate " + certs.serverCertificate},
        {QStringList{"--port", "0", "--cert", missing, "--key", certs.serverKey} + clients, 1,
         "hfesim: Cannot read the certificate " + missing + ": no such file"},
        {QStringList{"--port", "0", "--cert", "/dev/null", "--key", certs.serverKey} + clients, 1,
         "hfesim: Cannot read the certificate /dev/null: not a readable file"},
        {QStringList{"--port", "0", "--cert", certs.serverKey, "--key", certs.serverKey} + clients, 1,
         "hfesim: Cannot load the certificate " + certs.serverKey + ": it holds no PEM certificate"},
        {QStringList{"--port", "0", "--cert", certs.serverCertificate, "--key", folder.path()} + clients, 1,
         "hfesim: Cannot read the key " + folder.path() + ": not a readable file"},
        {QStringList{"--port", "0", "--cert", certs.serverCertificate, "--key", pipe} + clients, 1,
         "hfesim: Cannot read the key " + pipe + ": not a readable file"},
        {QStringList{"--port", "0", "--cert", certs.serverCertificate, "--key", certs.serverCertificate} + clients, 1,
         "hfesim: Cannot load the key " + certs.serverCertificate +
             ": it holds no RSA or EC private key (PEM, without a password)"},
        {{"--port", "0", "--cert", certs.serverCertificate, "--key", certs.serverKey, "--ca", missing}, 1,
         "hfesim: Cannot read the CA certificate " + missing + ": no such file"},
    };
    for (auto const& c : cases) {
        const std::string line = c.arguments.join(' ').toStdString();
        QProcess program;
        program.start(HFESIM_PROGRAM, c.arguments);
        // The 30-second bound covers a program stuck on a file such as the pipe. A hung child is
        // killed and reaped, the case fails through ended, and the loop goes on.
        const bool ended = program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        EXPECT_TRUE(ended) << line;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << line;
        EXPECT_EQ(program.exitCode(), c.status) << line;
        // Standard error must hold exactly the one message and its newline. Standard output must
        // stay empty, so no "listening on" line may come before the failure.
        EXPECT_EQ(program.readAllStandardError().toStdString(), (c.error + "\n").toStdString()) << line;
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), "") << line;
    }
}

// The help, and with --help-all Qt's own options too: nothing starts, no file is made.
TEST(HfeSimulatorProgram, TheHelpStartsNothing)
{
    // Pairs each help option with texts passed to the helper. The --help-all list adds one of Qt's
    // own options.
    vantor::testing::expectHelpStartsNothing(
        HFESIM_PROGRAM, {{"--help", {"--no-client-cert"}}, {"--help-all", {"--no-client-cert", "--qmljsdebugger <value>"}}});
}
