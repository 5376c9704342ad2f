// The host program as an operator runs it: a real process on a real SQLite file,
// driven through its standard input, sending to HFE simulators on loopback.
#include "host/testing/hfesim/HfeSimulator.h"
#include "tests/host/support/IsolatedRun.h"
#include "tests/host/support/LoopbackIpv6.h"
#include "tests/host/support/TestCertificates.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using vantor::hfesim::HfeSimulator;
using vantor::testing::TestCertificates;

namespace {

// Starts the host program as a child process with its own temporary directory for the database,
// settings and data. It drives the host line by line through standard input and reads its standard
// output and error. HostRun owns that process, and its waitForOutput and waitForLog search each
// stream from where that stream's previous match ended, so a test must expect lines in the order
// the host prints them. The helpers build configure lines, simulator options and listen options
// from the shared test certificates, read a database file through a separate read-only connection,
// and open TLS connections to URLs the host printed. deadlineMs bounds every wait at sixty
// seconds.
constexpr int deadlineMs = 60000;

// One run of the host program with its own database, settings and output.
class HostRun
{
public:
    // launcher: a program and its arguments that start the host program given after them.
    explicit HostRun(QTemporaryDir const& dir, QStringList extraArguments = {}, QStringList environment = {},
                     QStringList launcher = {})
        : database_(dir.filePath("host.sqlite"))
    {
        // The --trust-ca argument below takes the server CA from these shared certificates, the
        // same set the simulators and TLS helpers use.
        auto const& certs = TestCertificates::shared();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Pointing the XDG config and data folders into the test's directory keeps the host's
        // settings, and any key file it makes, apart from the user's home and from other runs.
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        // Removing these two variables makes the log format and debug output depend only on the
        // arguments and on environment entries a test adds back through the environment parameter.
        env.remove("QT_MESSAGE_PATTERN");
        env.remove("QT_LOGGING_RULES");
        // Each entry is split at its first '=': section 0 to 0 is the name, and section 1 onwards
        // keeps any later '=' in the value, so "QT_LOGGING_RULES=default.debug=true" gives the
        // value "default.debug=true".
        for (auto const& entry : environment)
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        process_.setProcessEnvironment(env);
        // Extra arguments come after the fixed ones, so a test can add --timeout, --listen or
        // --seed; the database is always host.sqlite in the test directory.
        const QStringList arguments = QStringList{"--db", database_, "--key-file", dir.filePath("password.key"),
                                                  "--trust-ca", certs.serverCaCertificate} +
                                      extraArguments;
        // With a launcher, the host program is put after the launcher's arguments. For sh -c "exec
        // \"$0\" \"$@\"" the host becomes $0 and its arguments become $@. exec replaces the shell,
        // so processId() and standard input belong to the host itself.
        if (launcher.isEmpty())
            process_.start(HOST_PROGRAM, arguments);
        else
            process_.start(launcher.first(), launcher.mid(1) + QStringList{HOST_PROGRAM} + arguments);
    }

    // Kills a host that a test left running and waits for it, so no process outlives the temporary
    // directory, which is declared before the HostRun and so is destroyed after it.
    ~HostRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(deadlineMs);
        }
    }

    // Writes the line to the host's input at once (also when the test waits for something
    // other than the host's output next).
    void send(QString const& line)
    {
        // The newline ends the command because the host reads whole lines. waitForBytesWritten
        // pushes the buffered bytes to the pipe now; otherwise they would only leave during a
        // later wait call on this process.
        process_.write((line + "\n").toUtf8());
        process_.waitForBytesWritten(deadlineMs);
    }

    // Waits until standard output (or error) has a line matching pattern; the match.
    QString waitForOutput(QString const& pattern) { return waitFor(pattern, false); }
    // Log lines are read from standard error. Each stream keeps its own search position, so a log
    // match never moves the output position, and the reverse holds too.
    QString waitForLog(QString const& pattern) { return waitFor(pattern, true); }

    // Closes standard input (end of input) or sends a signal, then waits for the exit.
    bool finish(int signal = 0)
    {
        // A nonzero signal goes to the process with kill(2); zero closes the write channel, which
        // the host sees as end of input.
        if (signal)
            ::kill(pid_t(process_.processId()), signal);
        else
            process_.closeWriteChannel();
        // Output that is still buffered is collected after the wait, so out() and err() hold
        // everything the host printed.
        const bool ended = process_.waitForFinished(deadlineMs);
        collect();
        // True only for a normal exit within the deadline. A crash, or a death by the signal sent,
        // counts as false, so a host that handles SIGTERM must still exit normally.
        return ended && process_.exitStatus() == QProcess::NormalExit;
    }

    int exitCode() const { return process_.exitCode(); }
    QString out() const { return out_; }
    QString err() const { return err_; }
    // The file's path, used for readDatabase and for checks of files beside it, such as the -wal
    // and -shm files.
    QString database() const { return database_; }

private:
    // readAll empties QProcess's buffers, so these appended strings are the only record of earlier
    // output.
    void collect()
    {
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        err_ += QString::fromUtf8(process_.readAllStandardError());
    }

    // Polls in steps of at most 100 ms. Each round collects new text and searches from the end of
    // the previous match on the same stream, so a line already matched is never matched again, and
    // two waits for one pattern need two such lines. An empty result means the deadline passed or
    // the host exited without printing the line.
    QString waitFor(QString const& pattern, bool log)
    {
        // MultilineOption lets ^ and $ match at each line's start and end, which patterns such as
        // "^host: no tokens$" rely on.
        const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            collect();
            // The offset is a position in the accumulated text: after a match that ends at
            // character 120, the next search on that stream starts at 120, even if earlier text
            // would also match.
            const auto match = expression.match(log ? err_ : out_, log ? errFrom_ : outFrom_);
            if (match.hasMatch()) {
                (log ? errFrom_ : outFrom_) = match.capturedEnd();
                return match.captured(0);
            }
            // Once the host has exited it can print nothing more; this round's collect already
            // took its last output, so waiting on would only use up the deadline.
            if (timer.elapsed() > deadlineMs || process_.state() == QProcess::NotRunning)
                return QString();
            // Returns after 100 ms at most, so the deadline and exit checks run at least that
            // often.
            process_.waitForReadyRead(100);
        }
    }

    QString database_;
    QProcess process_;
    QString out_;
    QString err_;
    // Character offsets into out_ and err_ at which the next search of each stream begins.
    int outFrom_ = 0;
    int errFrom_ = 0;
};

// Options for a simulator that serves with the shared server certificate and key, uses the test
// CA, and runs in the given mode.
HfeSimulator::Options simulatorOptions(HfeSimulator::Mode mode)
{
    auto const& certs = TestCertificates::shared();
    HfeSimulator::Options options;
    options.certificatePath = certs.serverCertificate;
    options.keyPath = certs.serverKey;
    options.caPath = certs.caCertificate;
    options.mode = mode;
    return options;
}

// An empty bundle means the shared client bundle; a test passes another one, such as the rogue
// bundle, to make the HFE refuse the client certificate.
QString configureLine(QString const& url, QString bundle = QString())
{
    auto const& certs = TestCertificates::shared();
    if (bundle.isEmpty())
        bundle = certs.clientBundle;
    // %1, %2 and %3 take the URL, the bundle path and the password, in that order; the two door
    // serials are always GATE-01 and GATE-02.
    return QStringLiteral("configure %1 %2 %3 GATE-01 GATE-02").arg(url, bundle, certs.password);
}

// A loopback port on which nothing listens.
quint16 closedPort()
{
    // Listening on port 0 lets the system pick a free port. After close nothing listens there, so
    // connections to it are refused unless another program takes the port in between.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Rows of a table of a database file, read with a connection of its own.
struct FileContents {
    // opened tells whether the connection opened; rows maps each table to its row count, or to -1
    // when the count query gave no row.
    bool opened = false;
    QStringList tables;
    QMap<QString, int> rows;
};

FileContents readDatabase(QString const& path)
{
    FileContents contents;
    // A unique connection name keeps this connection apart from every other, including one made by
    // an earlier call on the same file.
    const QString name = QUuid::createUuid().toString();
    {
        // The connection and its queries live in this inner scope, so they are destroyed before
        // removeDatabase drops the named connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        // Read-only, so a read never writes to a file the host may still be using.
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        contents.opened = db.open();
        QSqlQuery tables(db);
        // Names come from sqlite_master in name order, so two files with the same tables give
        // equal lists.
        tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (tables.next())
            contents.tables << tables.value(0).toString();
        for (auto const& table : contents.tables) {
            QSqlQuery count(db);
            // The name is quoted as an SQL identifier, so a table named User is read as a plain
            // name.
            count.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table));
            contents.rows[table] = count.next() ? count.value(0).toInt() : -1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return contents;
}

// Exports only the client certificate, without its key, into a PKCS#12 file under the test
// password. The openssl command does this, and the configure test uses the file for its refusal
// that the bundle holds no private key.
QString makeBundleWithoutKey(QTemporaryDir const& dir)
{
    auto const& certs = TestCertificates::shared();
    const QString path = dir.filePath("nokey.p12");
    QProcess openssl;
    openssl.start("openssl", {"pkcs12", "-export", "-nokeys", "-in", certs.clientCertificate, "-out", path, "-passout",
                              "pass:" + certs.password});
    openssl.waitForFinished(deadlineMs);
    return path;
}

// The options that serve on the address (HTTPS with the test certificate).
QStringList listenOn(QString const& address)
{
    auto const& certs = TestCertificates::shared();
    // The host serves HTTPS and its signal channel on the address with this certificate and key.
    return {"--listen", address, "--server-cert", certs.serverCertificate, "--server-key", certs.serverKey};
}

// What the host printed after the text ("server listening on "): the URL (an empty one
// when none came) and, when it listens on a name, the address it is bound to
// ("[::1]:8444"; else empty).
struct Printed {
    // url stays empty and invalid when no matching line came; bound is the text between the
    // parentheses, or empty.
    QUrl url;
    QString bound;
};

Printed printed(HostRun& host, QString const& text)
{
    // Matches a whole line of "host: ", the text, a URL, and optionally a space and a
    // parenthesized address. The text is escaped because it may hold characters that are special
    // in a pattern.
    const QString line =
        host.waitForOutput("^host: " + QRegularExpression::escape(text) + "\\S+( \\(\\S+\\))?$");
    if (line.isEmpty())
        return {};
    const QStringList words = line.mid(QStringLiteral("host: ").size() + text.size()).split(' ');
    Printed found;
    // StrictMode makes a malformed URL invalid instead of repaired, so the isValid checks in the
    // tests catch it.
    found.url = QUrl(words.first(), QUrl::StrictMode);
    if (words.size() > 1)
        found.bound = words.at(1).mid(1, words.at(1).size() - 2);
    return found;
}

// The URL the host printed after the text ("server listening on "), or an empty one.
QUrl printedUrl(HostRun& host, QString const& text)
{
    return printed(host, text).url;
}

// A TLS connection to the URL's host and port, the host's name checked against the test
// certificate; with a request, the answer's status line (empty when none came).
struct TlsExchange {
    // encrypted is true only when the handshake finished within the deadline; statusLine stays
    // empty when no request was sent or no complete line came back.
    bool encrypted = false;
    QByteArray statusLine;
};

TlsExchange exchangeAt(QUrl const& url, QByteArray const& request = QByteArray())
{
    TlsExchange exchange;
    QSslSocket socket;
    // setCaCertificates replaces the default CAs, so only the test's server CA is trusted.
    // Connecting by the URL's host name makes the handshake check that name against the server
    // certificate.
    QSslConfiguration configuration = socket.sslConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(TestCertificates::shared().serverCaCertificate));
    socket.setSslConfiguration(configuration);
    // port() is -1 for a URL without a port, which the quint16 cast would turn into 65535. The
    // URLs passed here are ones the host printed with a port.
    socket.connectToHostEncrypted(url.host(), quint16(url.port()));
    exchange.encrypted = socket.waitForEncrypted(deadlineMs);
    if (!exchange.encrypted || request.isEmpty())
        return exchange;
    socket.write(request);
    QByteArray received;
    // Reads until a CRLF arrives or a read times out, because only the status line is wanted.
    while (!received.contains("\r\n") && socket.waitForReadyRead(deadlineMs))
        received += socket.readAll();
    if (received.contains("\r\n"))
        exchange.statusLine = received.left(received.indexOf("\r\n"));
    return exchange;
}

// What the host's server answers to a GET of a path no route takes.
QByteArray notFoundAt(QUrl const& url)
{
    // No route takes /none, so a listening server answers 404, which the tests compare with
    // "HTTP/1.1 404 Not Found". Connection: close asks the server to end the exchange after its
    // answer.
    return exchangeAt(url, "GET /none HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").statusLine;
}

} // namespace

// Every refused configure must leave the host with no HFE, which a status command checks after
// each case. After that, a good configure creates HFE 1, and a second configure updates that same
// HFE instead of adding one.
TEST(HostProgram, ConfigureRefusesBadInputAndStoresNothingThenStoresAGoodOneAndUpdatesIt)
{
    QTemporaryDir dir;
    auto const& certs = TestCertificates::shared();
    QFile notPkcs12(dir.filePath("server.p12"));
    ASSERT_TRUE(notPkcs12.open(QIODevice::WriteOnly));
    // PEM-like text, which is not a PKCS#12 file, for the "not a PKCS#12 file" refusal.
    notPkcs12.write("-----BEGIN CERTIFICATE-----\nnot a bundle\n");
    notPkcs12.close();
    const QString noKey = makeBundleWithoutKey(dir);
    ASSERT_TRUE(QFile::exists(noKey));
    const QString url = "https://127.0.0.1:9";
    const QString bundle = certs.clientBundle;
    const QString password = certs.password;

    struct Case {
        QString arguments;
        QString answer; // a regular expression
    };
    // The answers are regular expressions, so the dots in file names are escaped; the directory
    // case passes dir.path() as the bundle.
    const QList<Case> cases{
        {"a b c d e", "configure refused, nothing stored: the HFE's base URL a is not an https URL"},
        {QStringLiteral("http://127.0.0.1:9 %1 %2 G1 G2").arg(bundle, password), "base URL http://127.0.0.1:9 is not an https URL"},
        {QStringLiteral("%1 %2 %3 G1 G2").arg(url, dir.filePath("missing.p12"), password), "missing\\.p12: no such file"},
        {QStringLiteral("%1 %2 %3 G1 G2").arg(url, dir.path(), password), ": not a file"},
        {QStringLiteral("%1 %2 wrong-password G1 G2").arg(url, bundle), "client\\.p12: wrong password"},
        {QStringLiteral("%1 %2 %3 G1 G2").arg(url, notPkcs12.fileName(), password), "server\\.p12: not a PKCS#12 file"},
        {QStringLiteral("%1 %2 %3 G1 G2").arg(url, noKey, password), "nokey\\.p12: holds no private key"},
        {QStringLiteral("%1 %2 %3 G1 G1").arg(url, bundle, password), "need different serial numbers"},
        {QStringLiteral("%1 %2 %3 G1").arg(url, bundle, password), "usage: configure <base-url>"},
    };
    HostRun host(dir);
    // On failure the message shows standard error, where the reason why the host did not start
    // would appear.
    ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty()) << host.err().toStdString();
    for (auto const& c : cases) {
        host.send("configure " + c.arguments);
        // The ".*" on both sides lets the expected answer match any part of the host's line.
        EXPECT_FALSE(host.waitForOutput("host: .*" + c.answer + ".*").isEmpty())
            << c.arguments.toStdString() << "\n" << host.out().toStdString();
        host.send("status");
        // A status check after each refusal shows at once which case stored anything, instead of
        // only at the end.
        EXPECT_FALSE(host.waitForOutput("host: no HFE configured").isEmpty()) << c.arguments.toStdString();
    }
    // Searches all standard output at once, including the answer to the wrong-password case.
    EXPECT_FALSE(host.out().contains(password)) << "the password is never echoed";

    host.send(configureLine(url));
    // On this fresh database the first HFE gets number 1.
    EXPECT_FALSE(host.waitForOutput("host: configured HFE 1 at https://127.0.0.1:9 with doors GATE-01 and GATE-02").isEmpty());
    // The same bundle and password with another URL and other doors. The answer must say
    // "updated", and the counts below show the row was changed rather than added.
    host.send(QStringLiteral("configure https://127.0.0.1:10 %1 %2 GATE-03 GATE-04").arg(bundle, password));
    EXPECT_FALSE(host.waitForOutput("host: configured HFE 1 \\(updated\\) at https://127.0.0.1:10 with doors GATE-03 and GATE-04").isEmpty())
        << host.out().toStdString();
    ASSERT_TRUE(host.finish());
    EXPECT_EQ(host.exitCode(), 0);

    // Read after the host has exited: one HFE and its configuration, the two doors of the latest
    // configure, and one user.
    const FileContents contents = readDatabase(host.database());
    EXPECT_EQ(contents.rows.value("Selvaran_HFE"), 1);
    EXPECT_EQ(contents.rows.value("Selvaran_Config"), 1);
    EXPECT_EQ(contents.rows.value("Door"), 2);
    EXPECT_EQ(contents.rows.value("User"), 1);
}

// Starts a fresh host for each case against a refused port, an HFE that answers 500, one that
// never answers, and one that refuses the rogue client certificate. Each case must log a warning
// with the HFE's number, its URL and the cause, and status must report the same cause with both
// card reads still waiting.
TEST(HostProgram, EachFailedSendWarnsWithTheHfeAndTheCauseAndStatusShowsIt)
{
    HfeSimulator failing(simulatorOptions(HfeSimulator::Mode::Error));
    HfeSimulator hanging(simulatorOptions(HfeSimulator::Mode::Hang));
    HfeSimulator answering(simulatorOptions(HfeSimulator::Mode::Ok));
    // All three simulators start before the cases and serve each host run in turn.
    ASSERT_TRUE(failing.start());
    ASSERT_TRUE(hanging.start());
    ASSERT_TRUE(answering.start());
    struct Case {
        QString name;
        QString url;
        QString cause; // a regular expression
        QString bundle;
        QStringList arguments;
    };
    const QList<Case> cases{
        {"refused port", QStringLiteral("https://127.0.0.1:%1").arg(closedPort()), "connection refused", {}, {}},
        {"HTTP 500", failing.baseUrl(), "HTTP status 500", {}, {}},
        {"time-out", hanging.baseUrl(), "timed out after 1500 ms", {}, {}},
        {"client certificate refused", answering.baseUrl(), "TLS handshake failed: the server closed the new connection.*",
         TestCertificates::shared().rogueBundle, {}},
        // The demo data's doors and readers come first; the reads still go to the
        // configured HFE's doors, and none to the demo data's HFEs.
        {"HTTP 500, seeded database", failing.baseUrl(), "HTTP status 500", {}, {"--seed"}},
    };
    for (auto const& c : cases) {
        QTemporaryDir dir;
        // A 1500 ms timeout keeps the hanging case short; the expected cause repeats that number.
        HostRun host(dir, QStringList{"--timeout", "1500"} + c.arguments);
        ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty()) << host.err().toStdString();
        host.send(configureLine(c.url, c.bundle));
        const QString configured = host.waitForOutput("host: configured HFE \\d+");
        ASSERT_FALSE(configured.isEmpty()) << c.name.toStdString();
        // The number comes from the configure answer, because the seeded database already holds
        // other HFEs and the new one need not be 1.
        const QString hfe = QRegularExpression("HFE (\\d+)").match(configured).captured(1);
        // Two card reads, then a wait that answers idle once the host has finished its attempt;
        // status below expects both still waiting.
        host.send("read 1 2");
        host.send("wait");
        ASSERT_FALSE(host.waitForOutput("host: idle").isEmpty()) << c.name.toStdString();
        // $ anchors the cause at the end of the line. The URL is escaped because it holds dots and
        // colons.
        const QString warning = host.waitForLog(
            QStringLiteral("warning default: \\[SELVARAN\\] HFE %1 \\(%2\\): sending event \\d+ to /api/CardRead failed: %3$")
                .arg(hfe, QRegularExpression::escape(c.url), c.cause));
        EXPECT_FALSE(warning.isEmpty()) << c.name.toStdString() << "\n" << host.err().toStdString();
        // The push's own debug lines stay off by default.
        EXPECT_FALSE(host.err().contains("SendData")) << c.name.toStdString();
        host.send("status");
        EXPECT_FALSE(host.waitForOutput(QStringLiteral("host: HFE %1 at %2: last received event \\d+, newest event "
                                                       "\\d+, 2 card read\\(s\\) waiting; last failure \\S+: %3")
                                            .arg(hfe, QRegularExpression::escape(c.url), c.cause))
                         .isEmpty())
            << c.name.toStdString() << "\n" << host.out().toStdString();
        // No other HFE has a card read waiting.
        auto lines = QRegularExpression("^host: HFE (\\d+) at .*, (\\d+) card read\\(s\\) waiting",
                                        QRegularExpression::MultilineOption)
                         .globalMatch(host.out());
        // Goes through every status line printed so far. Only the configured HFE may have reads
        // waiting, which in the seeded case shows that none went to the demo data's HFEs.
        while (lines.hasNext()) {
            const auto line = lines.next();
            if (line.captured(1) != hfe) {
                EXPECT_EQ(line.captured(2), "0") << c.name.toStdString() << ": " << line.captured(0).toStdString();
            }
        }
        ASSERT_TRUE(host.finish());
        EXPECT_EQ(host.exitCode(), 0) << c.name.toStdString();
    }
}

// One host and one simulator serve every case. Before each read the simulator is given one raw
// reply, and wait must then answer idle. Then either the expected cause is logged, or, for a reply
// the host accepts, status shows every read so far delivered.
TEST(HostProgram, AfterEachMalformedReplyOfTheHfeTheSendFailsWithItsCauseAndAWaitAnswersIdle)
{
    using Reply = HfeSimulator::RawReply;
    using Then = Reply::Then;
    // A complete 200 answer with the two-byte body "{}", used by the last two cases.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
    struct Case {
        QString name;
        Reply reply;
        QString cause; // a regular expression; empty: the send succeeds
    };
    // The causes set a connection that ends inside an answer (Close, Abort) against one that stays
    // silent (Silence), which runs into the 1500 ms timeout. The "no answer, ended" case accepts
    // either of two causes.
    const QList<Case> cases{
        {"truncated head, closed", {"HTTP/1.1 200 OK\r\nContent-Len", Then::Close}, "unreadable answer: The connection ended within the answer\\."},
        {"truncated head, kept open", {"HTTP/1.1 200 OK\r\nContent-Len", Then::Silence}, "timed out after 1500 ms"},
        {"status not a number", {"HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n", Then::KeepOpen}, "unreadable answer: The answer is not HTTP\\."},
        {"not HTTP at all", {"FOO 200 OK\r\n\r\n", Then::KeepOpen}, "unreadable answer: The answer is not HTTP\\."},
        {"status out of range", {"HTTP/1.1 42 Odd\r\nContent-Length: 0\r\n\r\n", Then::KeepOpen}, "unreadable answer: The answer is not HTTP\\."},
        {"chunk size not hexadecimal", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", Then::KeepOpen}, "unreadable answer: The answer's chunks are broken\\."},
        {"chunk without its line end", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}XX0\r\n\r\n", Then::KeepOpen}, "unreadable answer: The answer's chunks are broken\\."},
        {"chunk cut short, closed", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", Then::Abort}, "unreadable answer: The connection ended within the answer\\."},
        {"chunk cut short, kept open", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", Then::Silence}, "timed out after 1500 ms"},
        {"over-long header line", {"HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(200000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}", Then::KeepOpen}, "unreadable answer: The answer's header is too long\\."},
        {"two different lengths", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", Then::KeepOpen}, "unreadable answer: The answer's length is not usable\\."},
        {"body shorter than its length, kept open", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{}", Then::Silence}, "timed out after 1500 ms"},
        {"body shorter than its length, closed", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{}", Then::Close}, "unreadable answer: The connection ended within the answer\\."},
        {"body to the end of a connection kept open", {"HTTP/1.1 200 OK\r\n\r\n{}", Then::Silence}, "timed out after 1500 ms"},
        {"interim answer, then nothing", {"HTTP/1.1 100 Continue\r\n\r\n", Then::Silence}, "timed out after 1500 ms"},
        {"no answer, kept open", {QByteArray(), Then::Silence}, "timed out after 1500 ms"},
        {"no answer, ended", {QByteArray(), Then::Abort}, "(connection failed: The remote host closed the connection|TLS handshake failed: the server closed the new connection.*)"},
        {"an answer and stray bytes after it", {ok + "garbage", Then::KeepOpen}, ""},
        {"an answer, then the connection ended", {ok, Then::Abort}, ""},
    };
    HfeSimulator hfe(simulatorOptions(HfeSimulator::Mode::Ok));
    ASSERT_TRUE(hfe.start());
    QTemporaryDir dir;
    HostRun host(dir, {"--timeout", "1500"});
    ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty()) << host.err().toStdString();
    host.send(configureLine(hfe.baseUrl()));
    ASSERT_FALSE(host.waitForOutput("host: configured HFE 1").isEmpty());
    host.send("wait");
    // The pattern also takes "still busy" lines, so a wrong answer fails the EXPECT_EQ at once
    // instead of waiting out the deadline. Reaching idle here lets the host settle before the
    // simulator switches to raw replies.
    ASSERT_EQ(host.waitForOutput("host: (idle|still busy.*)$"), "host: idle");
    hfe.setMode(HfeSimulator::Mode::Raw);
    int reads = 0;
    for (auto const& c : cases) {
        // Each case sets exactly one raw reply before its read is sent.
        hfe.setRawReplies({c.reply});
        host.send("read 1");
        // Counts every read requested so far, failed ones included. At the first case with an
        // empty cause, the 18th, status is expected to show "last received event 18, newest event
        // 18".
        ++reads;
        host.send("wait");
        EXPECT_EQ(host.waitForOutput("host: (idle|still busy.*)$"), "host: idle") << c.name.toStdString();
        if (!c.cause.isEmpty()) {
            EXPECT_FALSE(host.waitForLog(QStringLiteral("\\[SELVARAN\\] HFE 1 \\(.*\\): sending event \\d+ to "
                                                        "/api/CardRead failed: %1$")
                                             .arg(c.cause))
                             .isEmpty())
                << c.name.toStdString() << "\n" << host.err().toStdString();
            // A failing case checks only its log line and skips the status check.
            continue;
        }
        // Taken: every card read so far has reached the HFE.
        host.send("status");
        EXPECT_FALSE(host.waitForOutput(QStringLiteral("host: HFE 1 at .*: last received event %1, newest event %1, 0 "
                                                       "card read\\(s\\) waiting")
                                            .arg(reads))
                         .isEmpty())
            << c.name.toStdString() << "\n" << host.out().toStdString();
    }
    ASSERT_TRUE(host.finish());
    EXPECT_EQ(host.exitCode(), 0) << host.err().toStdString();
}

// Sends three reads to an HFE that never answers and stops the host with SIGTERM while the first
// read is at the HFE. It then checks that a copy of the database file alone holds every table and
// all three events. A second host on the same directory must then deliver all three once the
// simulator answers.
TEST(HostProgram, SigtermDuringAPassToAHangingHfeStopsCleanlyAndTheFileAloneHoldsEverything)
{
    HfeSimulator hanging(simulatorOptions(HfeSimulator::Mode::Hang));
    ASSERT_TRUE(hanging.start());
    QTemporaryDir dir;
    HostRun host(dir, {"--timeout", "5000"});
    ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty()) << host.err().toStdString();
    host.send(configureLine(hanging.baseUrl()));
    ASSERT_FALSE(host.waitForOutput("host: configured HFE 1").isEmpty());
    host.send("read 1 3");
    // The trailing space keeps "card read 3" from matching a longer number such as 30.
    ASSERT_FALSE(host.waitForOutput("host: card read 3 ").isEmpty());
    // A pass is under way: its first card read is at the HFE, which never answers.
    ASSERT_TRUE(hanging.waitForRequests(1, deadlineMs));

    ASSERT_TRUE(host.finish(SIGTERM)) << host.err().toStdString();
    EXPECT_EQ(host.exitCode(), 0) << host.err().toStdString();
    // Exactly one stopped line: the signal must not make the host run its stop twice.
    EXPECT_EQ(host.out().count("host: stopped"), 1);
    EXPECT_TRUE(host.out().contains(QStringLiteral("host: stopped; database %1 closed").arg(host.database())))
        << host.out().toStdString();

    // The database file copied alone (no log beside it) has every table and row.
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath("copy.sqlite");
    // Only the main file is copied, not a -wal or -shm file, so equal contents show that the host
    // wrote its log back into the file before it exited.
    ASSERT_TRUE(QFile::copy(host.database(), copy));
    const FileContents copied = readDatabase(copy);
    ASSERT_TRUE(copied.opened);
    for (auto const& table : {"Selvaran_HFE", "Selvaran_Config", "Door", "Reader", "User", "Event"})
        EXPECT_TRUE(copied.tables.contains(table)) << table;
    EXPECT_EQ(copied.rows.value("Event"), 3);
    EXPECT_EQ(copied.rows.value("Selvaran_HFE"), 1);
    EXPECT_EQ(copied.rows.value("Door"), 2);
    // Read through its own connection, the original must show the same tables and counts as the
    // copy.
    const FileContents original = readDatabase(host.database());
    EXPECT_EQ(copied.tables, original.tables);
    EXPECT_EQ(copied.rows, original.rows);

    // Nothing was lost: the next start sends all three reads once the HFE answers.
    hanging.setMode(HfeSimulator::Mode::Ok);
    // Clearing the recorded requests makes the count below cover only the second host's sends.
    hanging.clearRequests();
    // The same directory gives the second host the same database and settings, including the
    // stored HFE and its three events.
    HostRun again(dir, {"--timeout", "5000"});
    ASSERT_FALSE(again.waitForOutput("host: ready").isEmpty()) << again.err().toStdString();
    again.send("wait");
    ASSERT_FALSE(again.waitForOutput("host: idle").isEmpty());
    again.send("status");
    // Event 3 as both last received and newest means all three stored reads were accepted.
    EXPECT_FALSE(again.waitForOutput("host: HFE 1 at .*: last received event 3, newest event 3, 0 card read").isEmpty())
        << again.out().toStdString();
    int cardReads = 0;
    // Only requests to /api/CardRead count, so three means each stored read went out once.
    for (auto const& request : hanging.requests())
        cardReads += request.path == "/api/CardRead" ? 1 : 0;
    EXPECT_EQ(cardReads, 3);
    // SIGINT must stop the host as cleanly as SIGTERM, with a normal exit and code 0.
    ASSERT_TRUE(again.finish(SIGINT));
    EXPECT_EQ(again.exitCode(), 0);
}

// A reader of the host's output that goes away (a supervisor whose log pipe closes, a
// "| head -1") ends nothing: the commands after it still run, and the end of input or
// SIGTERM stops the host as always, its database closed and its write-ahead log written
// back. The host's output goes to a named pipe, which the test reads until the host is
// ready and then closes.
TEST(HostProgram, AReaderOfItsOutputThatGoesAwayEndsNothingAndTheHostStopsCleanly)
{
    // Each row names a way to stop the host: 0 closes its input, and any other number is the
    // signal that finish sends.
    const QList<QPair<QString, int>> stops{{"end of input", 0}, {"SIGTERM", SIGTERM}};
    for (auto const& stop : stops) {
        const std::string name = stop.first.toStdString();
        QTemporaryDir dir;
        const QString output = dir.filePath("output");
        // A named pipe in the test directory, readable and writable only by its owner.
        ASSERT_EQ(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        // Opened before the host so that its shell's opening of the pipe does not wait.
        int reader = ::open(QFile::encodeName(output).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // The shell redirects the host's standard output to the pipe named in HOST_OUTPUT and
        // execs the host. Standard input and standard error stay with HostRun, so out() stays
        // empty here.
        HostRun host(dir, {}, {"HOST_OUTPUT=" + output}, {"sh", "-c", "exec \"$0\" \"$@\" > \"$HOST_OUTPUT\""});
        QByteArray read;
        QElapsedTimer timer;
        timer.start();
        // Non-blocking reads in polls of 100 ms until the ready line arrives or the deadline
        // passes; a poll that returns 0 or less just loops.
        while (!read.contains("host: ready") && timer.elapsed() < deadlineMs) {
            pollfd readable{reader, POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(reader, buffer, sizeof buffer);
            if (got > 0)
                read.append(buffer, int(got));
        }
        ::close(reader);
        // The reader was closed just before this check, so from here on the host's standard output
        // has no reader.
        ASSERT_TRUE(read.contains("host: ready")) << name << ": " << read.toStdString() << host.err().toStdString();

        // Each answer's write fails now. The administrator is stored all the same.
        host.send("admin keeper a-long-password");
        // The answers to these commands go to the pipe, which now has no reader.
        host.send("status");
        QElapsedTimer stored;
        stored.start();
        int administrators = 0;
        // Polls the file every 20 ms until the administrator row appears, since no answer can be
        // read from the pipe; this shows the command ran after the reader went away.
        while ((administrators = readDatabase(host.database()).rows.value("Administrator")) != 1 &&
               stored.elapsed() < deadlineMs)
            QThread::msleep(20);
        ASSERT_EQ(administrators, 1) << name << ": " << host.err().toStdString();
        // One more command whose answer has no reader, sent before the stop.
        host.send("token list");

        ASSERT_TRUE(host.finish(stop.second)) << name << ": " << host.err().toStdString();
        EXPECT_EQ(host.exitCode(), 0) << name << ": " << host.err().toStdString();
        // No -wal or -shm file beside the database shows the host closed it and wrote its log
        // back, in both stop rows.
        EXPECT_FALSE(QFile::exists(host.database() + "-wal")) << name;
        EXPECT_FALSE(QFile::exists(host.database() + "-shm")) << name;
        const FileContents contents = readDatabase(host.database());
        EXPECT_TRUE(contents.opened) << name;
        EXPECT_TRUE(contents.tables.contains("Selvaran_HFE")) << name;
        EXPECT_EQ(contents.rows.value("Administrator"), 1) << name;
    }
}

// Every line on standard error must start with a time, a level and a category, or with '[' when
// QT_MESSAGE_PATTERN gives its own pattern. The SendData debug line must appear only with
// --verbose or a logging rule that enables debug output.
TEST(HostProgram, LogLinesCarryTimeLevelAndCategoryAndDebugOnlyWhenAskedFor)
{
    // The date, a T, the time with three decimal places, then Z or a signed hh:mm offset, one of
    // four levels, and a category followed by a colon.
    const QRegularExpression timed(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) (debug|info|warning|critical) \\S+: ");
    struct Case {
        QString name;
        QStringList arguments;
        QStringList environment;
        bool debugLines;
        bool ownPattern;
    };
    const QList<Case> cases{
        {"default", {}, {}, false, false},
        {"verbose", {"--verbose"}, {}, true, false},
        {"logging rules", {}, {"QT_LOGGING_RULES=default.debug=true"}, true, false},
        {"message pattern", {}, {"QT_MESSAGE_PATTERN=[%{type}] %{message}"}, false, true},
    };
    for (auto const& c : cases) {
        QTemporaryDir dir;
        HostRun host(dir, c.arguments, c.environment);
        ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty()) << c.name.toStdString();
        // A configure to a closed port makes the single read fail with connection refused, which
        // gives standard error at least one warning line in every case.
        host.send(QStringLiteral("configure https://127.0.0.1:%1 %2 %3 G1 G2")
                      .arg(closedPort())
                      .arg(TestCertificates::shared().clientBundle, TestCertificates::shared().password));
        host.send("read 1");
        host.send("wait");
        ASSERT_FALSE(host.waitForOutput("host: idle").isEmpty()) << c.name.toStdString();
        ASSERT_TRUE(host.finish());
        // SkipEmptyParts drops the empty text after the final newline.
        const QStringList lines = host.err().split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << c.name.toStdString();
        for (auto const& line : lines) {
            if (c.ownPattern)
                EXPECT_TRUE(line.startsWith('[')) << c.name.toStdString() << ": " << line.toStdString();
            else
                EXPECT_TRUE(timed.match(line).hasMatch()) << c.name.toStdString() << ": " << line.toStdString();
        }
        // The debug line appears exactly in the cases that enable debug output, and never by
        // default.
        EXPECT_EQ(host.err().contains("[SELVARAN] SendData failed"), c.debugLines) << c.name.toStdString();
        EXPECT_TRUE(host.err().contains("connection refused")) << c.name.toStdString();
        // Times on standard output are ISO 8601 with their offset too.
        EXPECT_TRUE(QRegularExpression("host: card read 1 at door 1, \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"
                                       "(Z|[+-]\\d\\d:\\d\\d)\n")
                        .match(host.out())
                        .hasMatch())
            << host.out().toStdString();
    }
}

TEST(HostProgram, RaisesItsOpenFileLimitToTheHardOneAndWarnsWhenThatStaysLow)
{
    QTemporaryDir dir;
    // The shell sets a soft limit of 256 and a hard limit of 1000 open files before exec, so the
    // host inherits both. The soft limit is lowered first, because a hard limit cannot go below
    // the soft one, and with && any failing ulimit stops the exec.
    HostRun host(dir, {}, {}, {"sh", "-c", "ulimit -S -n 256 && ulimit -H -n 1000 && exec \"$0\" \"$@\""});
    ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty()) << host.err().toStdString();
    // The host must raise its soft limit to the hard 1000 and warn that this stays low.
    EXPECT_FALSE(host.waitForLog("warning \\S+: HostProgram: open files limited to 1000; ").isEmpty())
        << host.err().toStdString();
    ASSERT_TRUE(host.finish());
    EXPECT_EQ(host.exitCode(), 0);
}

// The table of bad command lines is read through HostCommandLine (its own test); these
// rows are the program's: its exit status and its message on standard error, a named
// pipe that must not hang it, files it must not leave behind.
TEST(HostProgram, CommandLineErrorsNameTheOptionAndExitWithTwo)
{
    // Runs the program once per bad case with its input closed, and checks the exit code, the
    // message on standard error and an empty standard output. Afterwards no database and no data
    // folder may exist, --version must print a name and a version, and the help must start
    // nothing.
    QTemporaryDir dir;
    auto const& certs = TestCertificates::shared();
    const QString pipe = dir.filePath("pipe");
    // A named pipe, which the key file rules refuse as not a regular file. Opening it for reading
    // would block without a writer, so the program must reject it without reading it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString notDatabase = dir.filePath("notes.sqlite");
    QFile notes(notDatabase);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a database, only notes\n");
    notes.close();
    // A file that starts as a database does, then holds nothing of one: the database
    // finds out when it opens it, at the start (exit 1).
    const QString damaged = dir.filePath("damaged.sqlite");
    QFile damagedFile(damaged);
    ASSERT_TRUE(damagedFile.open(QIODevice::WriteOnly));
    // A QByteArray of length 16 takes the 15 letters and the NUL after them, then 4096 bytes of
    // 0xff where the rest of a database would be.
    damagedFile.write(QByteArray("SQLite format 3", 16) + QByteArray(4096, '\xff'));
    damagedFile.close();
    // The key file the host's settings name is held to the option's rule; it is no
    // command-line error, but the host cannot start.
    const QString settings = dir.filePath("config/Vantor/selvaran_host.conf");
    // The settings path lies under the config folder that XDG_CONFIG_HOME points to below.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    // Names the pipe as the password key file; only the last case uses this setting.
    const QString keyFileSetting = "PasswordKeyFile=" + pipe;

    struct Case {
        QStringList arguments;
        QString message;
        int exitCode;
        QString setting; // of the section [Security] in the host's settings
    };
    const QList<Case> cases{
        {{"--no-such-option"}, "selvaran_host: Unknown option 'no-such-option'.\nTry 'selvaran_host --help'.\n", 2, {}},
        {{"--key-file", pipe}, "selvaran_host: --key-file " + pipe + ": not a regular file\nTry 'selvaran_host --help'.\n", 2, {}},
        {{"--db", notDatabase}, "selvaran_host: --db " + notDatabase + ": not a SQLite database\n", 2, {}},
        {{"--company-admin-query", "--db", "x.sqlite"}, "selvaran_host: --company-admin-query --db: needs on or off\n", 2, {}},
        {{"--listen", "127.0.0.1:0", "--server-cert", certs.serverCertificate, "--server-key", certs.serverCertificate},
         "selvaran_host: --server-key " + certs.serverCertificate + ": holds no private key", 2, {}},
        {{"--listen", "127.0.0.1:0", "--server-cert", certs.serverCertificate, "--server-key", certs.clientKey},
         "selvaran_host: --server-key " + certs.clientKey + ": not the key of --server-cert " + certs.serverCertificate,
         2, {}},
        {{"--db", damaged, "--key-file", dir.filePath("password.key")},
         "selvaran_host: Cannot open the database " + damaged + ": ", 1, {}},
        {{}, "selvaran_host: the password key file " + pipe + ": not a regular file\n", 1, keyFileSetting},
    };
    for (auto const& c : cases) {
        // The settings file is removed before every case and written only for a case with a
        // setting, so the key file setting cannot reach other cases.
        QFile::remove(settings);
        if (!c.setting.isEmpty()) {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Security]\n" + c.setting.toUtf8() + "\n");
        }
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        program.setProcessEnvironment(env);
        // Only --db is fixed. The last case gives no --key-file, so it reaches the key file only
        // through the settings.
        program.start(HOST_PROGRAM, QStringList{"--db", dir.filePath("host.sqlite")} + c.arguments);
        // Closing input at once means a program that started anyway would see end of input instead
        // of waiting for commands.
        program.closeWriteChannel();
        const bool finished = program.waitForFinished(deadlineMs);
        // A program that hangs is killed before the assertion fails, so it does not outlive the
        // test directory.
        if (!finished)
            program.kill();
        ASSERT_TRUE(finished) << c.arguments.join(' ').toStdString() << ": still running";
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(program.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString() << ": " << err.toStdString();
        // contains, not equality: the damaged database's message goes on with a cause, and the
        // server key messages in the table end without a newline.
        EXPECT_TRUE(err.contains(c.message)) << c.arguments.join(' ').toStdString() << ": " << err.toStdString();
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << c.arguments.join(' ').toStdString();
    }
    // Holds only if every case stops before the database is created at the default path; the
    // damaged case opens its own file instead.
    EXPECT_FALSE(QFile::exists(dir.filePath("host.sqlite"))) << "nothing starts on a bad command line";
    EXPECT_FALSE(QFile::exists(dir.filePath("data"))) << "nor is a key file made in the data folder";

    QProcess version;
    version.start(HOST_PROGRAM, {"--version"});
    ASSERT_TRUE(version.waitForFinished(deadlineMs));
    EXPECT_EQ(version.exitCode(), 0);
    const QString text = QString::fromUtf8(version.readAllStandardOutput());
    // The first line is the program name and a version; a later line has a dotted number followed
    // by "(build".
    EXPECT_TRUE(QRegularExpression("^selvaran_host \\S+\n.* \\d+(\\.\\d+)+ \\(build ").match(text).hasMatch())
        << text.toStdString();

    // The help, and with --help-all Qt's own options too: no host starts, no file is made
    // (neither the database nor the key file nor the settings).
    const QString defaults = QStringLiteral("default:\\s+selvaran-host.sqlite");
    vantor::testing::expectHelpStartsNothing(HOST_PROGRAM,
                                             {{"--help", {defaults}}, {"--help-all", {defaults, "--qmljsdebugger <value>"}}});
}

// The address as users write it, IPv6 in brackets or without them, or a name: the host
// serves there and prints URLs that a client takes as they are (IPv6 in brackets), at which
// its server answers and its signal channel takes TLS for the certificate's name. A name
// is resolved once: the server and the signal channel listen on one of its addresses, the
// same one, which both lines name beside the URL.
TEST(HostProgram, ListensOnTheAddressGivenAndPrintsUrlsThatClientsTake)
{
    // A non-empty text means loopback IPv6 is missing and says why; the IPv6 rows are then
    // skipped.
    const std::string noIpv6 = vantor::testing::loopbackIpv6Missing();
    struct Case {
        QString listen;
        QString server; // the start of the printed URLs
        QString signal;
        bool ipv6;
        // Marks a row whose address is a host name, the only kind for which the printed lines also
        // carry the bound address.
        bool name = false;
    };
    const QList<Case> cases{
        {"127.0.0.1:0", "https://127.0.0.1:", "wss://127.0.0.1:", false},
        {"localhost:0", "https://localhost:", "wss://localhost:", false, true},
        {"[::1]:0", "https://[::1]:", "wss://[::1]:", true},
        {"::1:0", "https://[::1]:", "wss://[::1]:", true},
    };
    for (auto const& c : cases) {
        if (c.ipv6 && !noIpv6.empty())
            continue;
        SCOPED_TRACE(c.listen.toStdString());
        QTemporaryDir dir;
        HostRun host(dir, listenOn(c.listen));
        // The server line is awaited before the signal channel line because each wait continues
        // after the previous match, so the host must print them in this order.
        const Printed serverLine = printed(host, "server listening on ");
        const Printed signalLine = printed(host, "signal channel on ");
        const QUrl server = serverLine.url;
        const QUrl signal = signalLine.url;
        ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty())
            << host.out().toStdString() << host.err().toStdString();
        EXPECT_TRUE(server.isValid() && server.port() > 0) << host.out().toStdString();
        EXPECT_TRUE(signal.isValid() && signal.port() > 0) << host.out().toStdString();
        EXPECT_TRUE(server.toString().startsWith(c.server)) << server.toString().toStdString();
        EXPECT_TRUE(signal.toString().startsWith(c.signal)) << signal.toString().toStdString();
        // The 404 shows that a server answers at the printed URL; the handshake shows that the
        // certificate fits the URL's host name.
        EXPECT_EQ(QByteArray("HTTP/1.1 404 Not Found"), notFoundAt(server));
        EXPECT_TRUE(exchangeAt(signal).encrypted);
        // For a name, both lines must give the same bound host and the same ports as their URLs,
        // and the server and signal channel must answer there too.
        if (c.name) {
            const QUrl serverBound("https://" + serverLine.bound, QUrl::StrictMode);
            const QUrl signalBound("wss://" + signalLine.bound, QUrl::StrictMode);
            EXPECT_FALSE(serverBound.host().isEmpty()) << host.out().toStdString();
            EXPECT_EQ(serverBound.host().toStdString(), signalBound.host().toStdString()) << host.out().toStdString();
            EXPECT_EQ(server.port(), serverBound.port()) << host.out().toStdString();
            EXPECT_EQ(signal.port(), signalBound.port()) << host.out().toStdString();
            EXPECT_EQ(QByteArray("HTTP/1.1 404 Not Found"), notFoundAt(serverBound));
            EXPECT_TRUE(exchangeAt(signalBound).encrypted);
        } else {
            EXPECT_TRUE(serverLine.bound.isEmpty()) << host.out().toStdString();
            EXPECT_TRUE(signalLine.bound.isEmpty()) << host.out().toStdString();
        }
        ASSERT_TRUE(host.finish());
        EXPECT_EQ(host.exitCode(), 0);
    }
    // Skipping after the loop lets the IPv4 and name rows run while still reporting that the IPv6
    // rows did not.
    if (!noIpv6.empty())
        GTEST_SKIP() << "the IPv6 rows did not run: " << noIpv6;
}

// The port of a running host is refused to a second one (not shared with it): that one
// says so in one line, closes its database and exits with 1, while the first still
// answers; once the first has stopped, a host binds the port at once.
TEST(HostProgram, ASecondHostOnThePortOfARunningOneCannotStart)
{
    QTemporaryDir firstDir;
    HostRun first(firstDir, listenOn("127.0.0.1:0"));
    const QUrl url = printedUrl(first, "server listening on ");
    ASSERT_FALSE(first.waitForOutput("host: ready").isEmpty()) << first.err().toStdString();
    ASSERT_GT(url.port(), 0) << first.out().toStdString();
    // The second host asks for exactly the port the first one got from port 0.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(url.port());

    QTemporaryDir secondDir;
    HostRun second(secondDir, listenOn(address));
    // finish closes the second host's input; the host must have ended with code 1 by then or end
    // on its own.
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(second.exitCode(), 1) << second.out().toStdString() << second.err().toStdString();
    // The leading newline ties the message to the start of a line, and the stopped line must
    // follow it directly.
    EXPECT_TRUE(second.out().contains(QStringLiteral("\nhost: cannot listen on %1: address already in use\n"
                                                     "host: stopped; database %2 closed\n")
                                          .arg(address, second.database())))
        << second.out().toStdString();
    EXPECT_FALSE(second.out().contains("host: ready")) << second.out().toStdString();
    EXPECT_FALSE(second.out().contains("listening")) << second.out().toStdString();

    // Every connection goes to the first host.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QByteArray("HTTP/1.1 404 Not Found"), notFoundAt(url)) << i;
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.exitCode(), 0);

    QTemporaryDir thirdDir;
    // The third host binds the freed port right after the first stopped, so the first host's URL
    // now reaches the third.
    HostRun third(thirdDir, listenOn(address));
    EXPECT_FALSE(third.waitForOutput("host: ready").isEmpty()) << third.out().toStdString() << third.err().toStdString();
    EXPECT_EQ(QByteArray("HTTP/1.1 404 Not Found"), notFoundAt(url));
    ASSERT_TRUE(third.finish());
    EXPECT_EQ(third.exitCode(), 0);
}

// Checks that token list answers when there are no tokens, then lists a revoked session token and
// a service token by their ids, and that revoking an unknown id gets an answer.
TEST(HostProgram, TokenListAnswersForEveryTokenAndWhenThereIsNone)
{
    QTemporaryDir dir;
    HostRun host(dir);
    ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty());
    // A script waiting for the answer gets one also without tokens.
    host.send("token list");
    EXPECT_FALSE(host.waitForOutput("^host: no tokens$").isEmpty()) << host.out().toStdString();
    host.send("admin lister a-long-password");
    ASSERT_FALSE(host.waitForOutput("host: administrator lister ready").isEmpty()) << host.out().toStdString();
    host.send("login lister a-long-password");
    const QString session = host.waitForOutput("host: session \\S+ of lister");
    ASSERT_FALSE(session.isEmpty()) << host.out().toStdString();
    host.send("token issue HFE-9");
    const QString service = host.waitForOutput("host: token \\S+ for HFE-9");
    ASSERT_FALSE(service.isEmpty()) << host.out().toStdString();
    // In "host: session <id> of lister" the id is the third field when split at spaces.
    const QString sessionId = session.section(' ', 2, 2);
    host.send("token revoke " + sessionId);
    ASSERT_FALSE(host.waitForOutput("host: token " + sessionId + " revoked").isEmpty());
    host.send("token list");
    EXPECT_FALSE(host.waitForOutput("host: token " + sessionId + " of lister until \\S+ \\(revoked\\)$").isEmpty())
        << host.out().toStdString();
    // This wait continues after the session token's line, so the service token must be listed
    // after it.
    EXPECT_FALSE(host.waitForOutput("host: token " + service.section(' ', 2, 2) + " of service:HFE-9 until \\S+$")
                     .isEmpty())
        << host.out().toStdString();
    host.send("token revoke nothing");
    EXPECT_FALSE(host.waitForOutput("host: no token nothing").isEmpty());
    ASSERT_TRUE(host.finish());
    EXPECT_EQ(host.exitCode(), 0);
}

TEST(HostProgram, ListingCommandsAnswerAlsoWhenTheyHaveNothingToList)
{
    // A script waiting for a command's answer gets one on an empty database too. The
    // demo worker that configure makes has no tax number.
    QTemporaryDir dir;
    HostRun host(dir);
    ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty());
    // Each command is sent in turn and its answer awaited, including commands that list nothing.
    // Tabs between words and a CR before the line end must be taken like spaces and a plain
    // newline, and the second configure must answer as an update.
    const QList<QPair<QString, QString>> cases{
        {"status", "^host: no HFE configured$"},
        {"token list", "^host: no tokens$"},
        {"users", "^host: no users with a tax number$"},
        {configureLine(QStringLiteral("https://127.0.0.1:%1").arg(closedPort())), "^host: configured HFE "},
        {"users", "^host: no users with a tax number$"},
        // Words apart by tabs, and lines of a file saved with CRLF.
        {"token\tlist", "^host: no tokens$"},
        {"token list\r", "^host: no tokens$"},
        {"users\r", "^host: no users with a tax number$"},
        {configureLine(QStringLiteral("https://127.0.0.1:%1").arg(closedPort())).replace(' ', '\t') + "\r",
         "^host: configured HFE \\d+ \\(updated\\) at \\S+ with doors GATE-01 and GATE-02, client certificate \\S+$"},
    };
    for (auto const& c : cases) {
        host.send(c.first);
        EXPECT_FALSE(host.waitForOutput(c.second).isEmpty()) << c.first.toStdString() << "\n" << host.out().toStdString();
    }
    ASSERT_TRUE(host.finish());
    EXPECT_EQ(host.exitCode(), 0);
}

TEST(HostProgram, CommandsWithBadArgumentsAnswerWithTheirUsage)
{
    QTemporaryDir dir;
    HostRun host(dir);
    ASSERT_FALSE(host.waitForOutput("host: ready").isEmpty());
    // Each malformed command must answer with its usage line, tabs and a trailing CR included. The
    // | in read's usage is escaped for the pattern.
    const QList<QPair<QString, QString>> cases{
        {"read 1 abc", "usage: read <door 1\\|2>"},
        {"read 1 -5", "usage: read <door 1\\|2>"},
        {"read x", "usage: read <door 1\\|2>"},
        {"token issue HFE-1 soon", "usage: token issue"},
        {"login admin secret company", "usage: login"},
        {"status now", "usage: status"},
        {"status\tnow", "usage: status"},
        {"read\t1 abc\r", "usage: read <door 1\\|2>"},
    };
    for (auto const& c : cases) {
        host.send(c.first);
        EXPECT_FALSE(host.waitForOutput("host: " + c.second).isEmpty()) << c.first.toStdString();
    }
    ASSERT_TRUE(host.finish());
    EXPECT_EQ(host.exitCode(), 0);
}
