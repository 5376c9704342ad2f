// The host program's command line read as the program reads it, without starting it,
// on real files: certificates and keys, key files, databases, folders, named pipes.
#include "host/programs/app/HostCommandLine.h"
#include "tests/host/support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using vantor::host::HostCommandLine;
using vantor::testing::TestCertificates;

namespace {

using Action = HostCommandLine::Action;

// True only when the file opened and every byte was written; opening WriteOnly truncates an
// existing file.
bool writeFile(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A SQLite database file with one table.
bool makeDatabase(QString const& path)
{
    // The connection is named after the path, so each database gets its own. made holds whether
    // the file opened and the table was created.
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", path);
        db.setDatabaseName(path);
        made = db.open() && QSqlQuery(db).exec("CREATE TABLE t (x INTEGER)");
        db.close();
    }
    // Runs after the block so that no QSqlDatabase handle on this connection is still alive when
    // it is removed.
    QSqlDatabase::removeDatabase(path);
    return made;
}

// The folder's files of each kind, made once for the table of a test.
struct Files {
    // Creates each kind of file inside dir: a folder, a named pipe, a text file with a .sqlite
    // name, an empty file, keys of 31, 33 and 32 bytes, and a real SQLite database.
    explicit Files(QTemporaryDir const& dir)
    {
        folder = dir.filePath("folder");
        pipe = dir.filePath("pipe");
        textFile = dir.filePath("text.sqlite");
        emptyFile = dir.filePath("empty");
        shortKey = dir.filePath("short.key");
        longKey = dir.filePath("long.key");
        key = dir.filePath("password.key");
        database = dir.filePath("real.sqlite");
        // The && chain stops at the first failure, so made is true only when every file was
        // created; the pipe is made with mkfifo and mode 0600.
        made = QDir().mkdir(folder) && ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 &&
               writeFile(textFile, "no database, only some text that is long enough\n") && writeFile(emptyFile, {}) &&
               writeFile(shortKey, QByteArray(31, 'k')) && writeFile(longKey, QByteArray(33, 'k')) &&
               writeFile(key, QByteArray(32, 'k')) && makeDatabase(database);
    }
    // Each test checks this with ASSERT_TRUE before any case runs.
    bool made = false;
    QString folder, pipe, textFile, emptyFile, shortKey, longKey, key, database;
};

} // namespace

// Each case must yield Action::Error with a message that names the offending option and its file
// or value. The cases cover unknown and valueless options, files of the wrong kind or size, bad
// addresses and ports, and server options given without --listen.
TEST(HostCommandLine, BadCommandLinesAreErrorsThatNameTheOptionAndItsFileOrValue)
{
    // Every file the cases name lives in this temporary folder, which is removed when the test
    // ends.
    QTemporaryDir dir;
    const Files files(dir);
    ASSERT_TRUE(files.made);
    // The shared certificate files: a server certificate with its key, a client key and a CA
    // certificate.
    auto const& certs = TestCertificates::shared();
    // A listen address and a valid server certificate, so that the server-key cases fail only on
    // the key.
    const QStringList listen{"--listen", "127.0.0.1:0", "--server-cert", certs.serverCertificate};
    struct Case {
        QStringList arguments;
        QString message;
    };
    QList<Case> cases{
        {{"--no-such-option"}, "Unknown option 'no-such-option'"},
        {{"--db"}, "Missing value after '--db'"},
        {{"extra"}, "unexpected argument extra (commands come on standard input)"},
        {{"--db="}, "--db needs a file name"},
        {{"--db", files.folder}, "--db " + files.folder + ": is a folder, not a file"},
        {{"--db", files.pipe}, "--db " + files.pipe + ": not a regular file"},
        {{"--db", "/dev/null"}, "--db /dev/null: not a regular file"},
        {{"--db", files.textFile}, "--db " + files.textFile + ": not a SQLite database"},
        {{"--db", files.shortKey}, "--db " + files.shortKey + ": not a SQLite database"},
        {{"--key-file="}, "--key-file needs a file name"},
        {{"--key-file", files.folder}, "--key-file " + files.folder + ": is a folder, not a file"},
        {{"--key-file", files.pipe}, "--key-file " + files.pipe + ": not a regular file"},
        {{"--key-file", "/dev/null"}, "--key-file /dev/null: not a regular file"},
        {{"--key-file", files.emptyFile}, "--key-file " + files.emptyFile + ": damaged: not a key of 32 bytes"},
        {{"--key-file", files.shortKey}, "--key-file " + files.shortKey + ": damaged: not a key of 32 bytes"},
        {{"--key-file", files.longKey}, "--key-file " + files.longKey + ": damaged: not a key of 32 bytes"},
        {{"--key-file", files.key + "/inside"}, "--key-file " + files.key + "/inside: cannot be read (Not a directory)"},
        // An option without its value takes the next option as its value: the error is
        // that option's.
        {{"--company-admin-query", "--db", files.database}, "--company-admin-query --db: needs on or off"},
        {{"--key-file", "--db", files.database}, "--key-file --db: needs a file name"},
        {{"--db", "--seed"}, "--db --seed: needs a file name"},
        {{"--timeout", "--verbose"}, "--timeout --verbose: needs a positive number of milliseconds"},
        {{"--listen", "--plain-http"}, "--listen --plain-http: needs address:port"},
        {{"--listen", "127.0.0.1:0", "--plain-http", "--max-connections-per-peer", "--seed"},
         "--max-connections-per-peer --seed: needs a number (0: no cap)"},
        {{"--company-admin-query", "yes"}, "--company-admin-query yes: needs on or off"},
        {{"--timeout", "soon"}, "--timeout soon: needs a positive number of milliseconds"},
        {{"--timeout", "0"}, "--timeout 0: needs a positive number of milliseconds"},
        {{"--trust-ca", dir.filePath("ca.pem")}, "--trust-ca " + dir.filePath("ca.pem") + ": no such file"},
        {{"--trust-ca", files.pipe}, "--trust-ca " + files.pipe + ": not a readable file"},
        {{"--trust-ca", files.textFile}, "--trust-ca " + files.textFile + ": holds no PEM certificate"},
        {{"--plugin", dir.filePath("lib.so")}, "cannot load the plug-in: --plugin " + dir.filePath("lib.so") + ": no such file"},
        {{"--listen", "127.0.0.1:0"}, "--listen needs --server-cert and --server-key (or --plain-http); --server-cert is missing"},
        {{"--listen", "nowhere"}, "--listen nowhere: needs address:port"},
        // Addresses that are no IP address (nor a name of this machine) are refused before
        // anything starts.
        {{"--listen", "nohost.invalid:80", "--plain-http"}, "--listen nohost.invalid:80: nohost.invalid is no IP address"},
        {{"--listen", "[1.2.3.4:80", "--plain-http"}, "--listen [1.2.3.4:80: needs address:port"},
        {{"--listen", "[1.2.3.4]:80", "--plain-http"}, "--listen [1.2.3.4]:80: 1.2.3.4 is no IPv6 address"},
        {{"--listen", "[::1]", "--plain-http"}, "--listen [::1]: needs address:port"},
        {{"--listen", "[::1]:65536", "--plain-http"}, "--listen [::1]:65536: needs address:port"},
        {{"--listen", "127.0.0.1:0", "--plain-http", "--max-connections-per-peer", "-1"},
         "--max-connections-per-peer -1: needs a number (0: no cap)"},
        {{"--server-key", dir.filePath("k")}, "--server-key needs --listen"},
        {{"--plain-http"}, "--plain-http needs --listen"},
        {{"--listen", "127.0.0.1:0", "--server-cert", dir.filePath("none.crt"), "--server-key", dir.filePath("none.key")},
         "--server-cert " + dir.filePath("none.crt") + ": no such file"},
        {{"--listen", "127.0.0.1:0", "--server-cert", certs.serverKey, "--server-key", certs.serverKey},
         "--server-cert " + certs.serverKey + ": holds no PEM certificate"},
        {listen + QStringList{"--server-key", files.pipe}, "--server-key " + files.pipe + ": not a readable file"},
        {listen + QStringList{"--server-key", certs.serverCertificate},
         "--server-key " + certs.serverCertificate + ": holds no private key"},
        {listen + QStringList{"--server-key", files.emptyFile}, "--server-key " + files.emptyFile + ": holds no private key"},
        {listen + QStringList{"--server-key", certs.clientKey},
         "--server-key " + certs.clientKey + ": not the key of --server-cert " + certs.serverCertificate},
    };
    // Permissions hold back every user but the superuser.
    if (::geteuid() != 0) {
        // A key of the right size whose permissions let only the owner write, so the only fault
        // left is that it cannot be read.
        const QString locked = dir.filePath("locked.key");
        ASSERT_TRUE(writeFile(locked, QByteArray(32, 'k')));
        ASSERT_TRUE(QFile::setPermissions(locked, QFile::WriteOwner));
        cases.append({{"--key-file", locked}, "--key-file " + locked + ": cannot be read (Permission denied)"});
    }
    for (auto const& c : cases) {
        // Every case follows a --db that names a file not yet made, so any --db in a case comes
        // later on the line. A bad later option is therefore reported even though an acceptable
        // --db was given first.
        const HostCommandLine commandLine(QStringList{"selvaran_host", "--db", dir.filePath("host.sqlite")} + c.arguments);
        EXPECT_EQ(commandLine.action(), Action::Error) << c.arguments.join(' ').toStdString();
        // The expected message need only be contained in the error, so the error may add text
        // around it.
        EXPECT_TRUE(commandLine.error().contains(c.message))
            << c.arguments.join(' ').toStdString() << ": " << commandLine.error().toStdString();
    }
    // None of the refused command lines created the database that the prefix names.
    EXPECT_FALSE(QFile::exists(dir.filePath("host.sqlite")));
}

// What the host is given and may start with: a key file or database that does not exist
// yet (made at the start), an empty database file, and files that hold what they should.
TEST(HostCommandLine, AGoodCommandLineGivesTheOptionsTheHostStartsWith)
{
    // A temporary folder holding the files each combination names.
    QTemporaryDir dir;
    const Files files(dir);
    ASSERT_TRUE(files.made);
    auto const& certs = TestCertificates::shared();
    // Three databases times two keys. The databases are one in a folder that does not exist yet,
    // the empty file and a real SQLite file. The keys are one not yet made and one of exactly 32
    // bytes.
    for (auto const& database : {dir.filePath("new/host.sqlite"), files.emptyFile, files.database}) {
        for (auto const& key : {dir.filePath("new/password.key"), files.key}) {
            // Every option that takes a value, plus --seed, on one command line; --listen with a
            // certificate and a key means TLS, so plainHttp stays false.
            const QStringList arguments{"selvaran_host",
                                        "--db", database,
                                        "--key-file", key,
                                        "--trust-ca", certs.serverCaCertificate,
                                        "--timeout", "1500",
                                        "--company-admin-query", "off",
                                        "--listen", "127.0.0.1:8444",
                                        "--server-cert", certs.serverCertificate,
                                        "--server-key", certs.serverKey,
                                        "--max-connections-per-peer", "4",
                                        "--seed"};
            // Each combination must give Start, with every option read back as given.
            const HostCommandLine commandLine(arguments);
            ASSERT_EQ(commandLine.action(), Action::Start)
                << arguments.join(' ').toStdString() << ": " << commandLine.error().toStdString();
            auto const& options = commandLine.options();
            EXPECT_EQ(options.databasePath, database);
            EXPECT_EQ(commandLine.keyFile(), key);
            // The server CA file yields one trusted authority.
            EXPECT_EQ(commandLine.trustedAuthorities().size(), 1);
            EXPECT_EQ(commandLine.timeoutMs(), 1500);
            // "off" reads as a set false, which is told apart from the unset value a bare command
            // line gives.
            EXPECT_EQ(commandLine.companyAdminQuery(), std::optional<bool>(false));
            EXPECT_EQ(options.listenAddress, "127.0.0.1");
            EXPECT_EQ(options.listenPort, 8444);
            EXPECT_EQ(options.serverCertificate, certs.serverCertificate);
            EXPECT_EQ(options.serverKey, certs.serverKey);
            EXPECT_EQ(options.maxConnectionsPerPeer, 4);
            EXPECT_TRUE(options.seed);
            // Neither --plain-http nor --verbose was given.
            EXPECT_FALSE(options.plainHttp);
            EXPECT_FALSE(commandLine.verbose());
        }
    }
    // Neither the database nor the key under new/ was made, not even their folder.
    EXPECT_FALSE(QFile::exists(dir.filePath("new"))) << "reading the command line makes no file";

    // Without options: the defaults, the key file of the host's settings.
    const HostCommandLine bare(QStringList{"selvaran_host"});
    // A bare command line is valid on its own and starts the host.
    ASSERT_EQ(bare.action(), Action::Start) << bare.error().toStdString();
    // The database defaults to a file name relative to the working directory.
    EXPECT_EQ(bare.options().databasePath, "selvaran-host.sqlite");
    EXPECT_TRUE(bare.keyFile().isEmpty());
    EXPECT_TRUE(bare.options().listenAddress.isEmpty());
    EXPECT_FALSE(bare.companyAdminQuery().has_value());

    // The requests that start no host.
    const QList<QPair<QString, Action>> requests{
        {"--help", Action::Help}, {"--help-all", Action::HelpAll}, {"--version", Action::Version}};
    // Each of these options, given alone, gives its own action instead of Start.
    for (auto const& request : requests)
        EXPECT_EQ(HostCommandLine(QStringList{"selvaran_host", request.first}).action(), request.second)
            << request.first.toStdString();
}
