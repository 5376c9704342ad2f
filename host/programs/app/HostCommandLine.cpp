/*
 * Turns the host program's arguments into an action (start, version, help, help-all or error) and
 * the options the host starts with, and checks every file before the host opens anything. read()
 * parses the arguments and then checks them in a fixed order: the help options first, then option
 * values that are themselves options, stray arguments, the files, company-admin-query and timeout,
 * and last the server options. The first failure sets the Error action and its text through
 * fail(), and reading stops there. Version is chosen only after every check passes, so a bad
 * option still reports its error alongside --version.
 */
#include "host/programs/app/HostCommandLine.h"

#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/crypto/PrivateKeyPem.h"
#include "host/core/helpers/ReadableFile.h"
#include "host/net/server/ListenAddress.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslKey>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {
namespace host {

namespace {

// A relative name, so it resolves against the working directory; the parser supplies it when --db
// is absent.
const QString defaultDatabase = QStringLiteral("selvaran-host.sqlite");

// The options that take a value, and what each needs (as its errors say): a value that
// is one of the options ("--company-admin-query --db") is that option's error.
struct ValueOption {
    const char* name;
    const char* needs;
};
// Checked right after the help options. For example, in "--db --seed" the parser takes "--seed" as
// the file name, and the error becomes "--db --seed: needs a file name".
const ValueOption valueOptions[] = {
    {"db", "needs a file name"},
    {"key-file", "needs a file name"},
    {"trust-ca", "needs a file name"},
    {"timeout", "needs a positive number of milliseconds"},
    {"company-admin-query", "needs on or off"},
    {"plugin", "needs a file name"},
    {"listen", "needs address:port"},
    {"server-cert", "needs a file name"},
    {"server-key", "needs a file name"},
    {"max-connections-per-peer", "needs a number (0: no cap)"},
};

QString defaultPluginPath()
{
    // The library is looked for next to the executable, whatever the working directory.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libselvaran_plugin.so");
}

// An option's file: it must exist and be a readable regular file. Empty text when it is.
QString unreadableFile(QString const& option, QString const& path)
{
    if (path.isEmpty())
        return QStringLiteral("--%1 needs a file name").arg(option);
    // An empty problem is passed through as the empty text; otherwise the option and path are put
    // in front of it.
    const QString problem = ReadableFile::problem(path);
    return problem.isEmpty() ? problem : QStringLiteral("--%1 %2: %3").arg(option, path, problem);
}

// The database file: none yet (the host makes it), an empty one or one that starts as
// every SQLite database does. Other failures to open it (no right to write, say) are the
// database's own, at the start.
QString databaseProblem(QString const& path)
{
    if (path.isEmpty())
        return QStringLiteral("--db needs a file name");
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // When stat fails, the file is taken as not there yet, and any other cause is left to the
    // database at start.
    if (::stat(native.constData(), &status) != 0)
        return QString();
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("--db %1: is a folder, not a file").arg(path);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("--db %1: not a regular file").arg(path);
    // A zero-length file passes, because SQLite treats it as a new, empty database.
    if (status.st_size == 0)
        return QString();
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that cannot be opened for reading is also left to the database's own error at start.
    if (fd < 0)
        return QString();
    static const char header[] = "SQLite format 3"; // with its terminating zero: 16 bytes
    // The buffer is 16 bytes, so the terminating zero of the header is compared as well.
    char start[sizeof header] = {};
    ssize_t got = 0;
    // A read cut short by a signal is retried; any other read error falls through.
    do
        got = ::read(fd, start, sizeof start);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    // A failed read passes. A file shorter than 16 bytes, or 16 bytes that differ from the header,
    // is refused.
    if (got >= 0 && (got != ssize_t(sizeof start) || std::memcmp(start, header, sizeof header) != 0))
        return QStringLiteral("--db %1: not a SQLite database").arg(path);
    return QString();
}

// The server's key: a private key in PEM (RSA or EC, without a passphrase), as the
// server and the signal channel read it, of the certificate's public key. Empty text when
// it is.
QString serverKeyProblem(QString const& keyPath, QString const& certificatePath)
{
    QFile file(keyPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("--server-key %1: not a readable file").arg(keyPath);
    // At most 1 MiB (1048576 bytes) is read; a longer file is cut short there.
    constexpr qint64 largestKeyFile = 1024 * 1024;
    QByteArray bytes = file.read(largestKeyFile);
    const QSslKey key = common::PrivateKeyPem::read(bytes);
    // The key bytes are wiped from this buffer once they are parsed, whatever the result.
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    if (key.isNull())
        return QStringLiteral("--server-key %1: holds no private key (PEM, RSA or EC, without a passphrase)")
            .arg(keyPath);
    // Only the first certificate of the file is compared; readServer has already checked that the
    // file holds at least one.
    if (!common::PrivateKeyPem::belongsTo(key, QSslCertificate::fromPath(certificatePath).value(0)))
        return QStringLiteral("--server-key %1: not the key of --server-cert %2").arg(keyPath, certificatePath);
    return QString();
}

} // namespace

HostCommandLine::HostCommandLine(QStringList const& arguments) : arguments_(arguments)
{
    // The description joins the program line, HostProgram's help and the notes on the log and the
    // exit status.
    parser_.setApplicationDescription(QStringLiteral("Vantor host stand-in that loads the Selvaran plug-in.\n") +
                                      HostProgram::help() +
                                      QStringLiteral("\nLog lines go to standard error with time, level and category "
                                                     "(QT_MESSAGE_PATTERN replaces the format; debug lines need "
                                                     "--verbose or QT_LOGGING_RULES). Exit status: 0 after a clean "
                                                     "stop, 1 when the host cannot start or stop cleanly, 2 for a "
                                                     "command-line error."));
    parser_.addHelpOption();
    parser_.addOption({"version", "Shows the program's and the plug-in's versions."});
    // The default value keeps databasePath set even when --db is not given.
    parser_.addOption({"db", "SQLite database file (default: " + defaultDatabase + ").", "file", defaultDatabase});
    parser_.addOption({"key-file",
                       "Key file of stored passwords (default: the host's setting, else its data folder).", "file"});
    parser_.addOption({"trust-ca", "Also trust this CA (PEM) for the HFEs' certificates (default: only the system's).",
                       "file"});
    parser_.addOption({"timeout",
                       "Time limit of one request to an HFE, in ms (kept in the server's settings; default: the "
                       "setting, else 10000).",
                       "ms"});
    parser_.addOption({"company-admin-query",
                       "Administrators act for companies through the company-admin query, where a group that manages "
                       "no company also acts for each single company: on or off (kept in the server's settings; "
                       "default: the setting).",
                       "on|off"});
    parser_.addOption({"plugin", "The Selvaran plug-in library (default: libselvaran_plugin.so next to this program).",
                       "file"});
    parser_.addOption({"listen",
                       "Serve remote calls and the plug-in's routes on this address:port (HTTPS; an IPv6 address in "
                       "brackets, [::1]:8444; port 0: any free port; default: no server). Needs --server-cert and "
                       "--server-key.",
                       "address:port"});
    parser_.addOption({"server-cert", "The server's certificate (PEM), with --listen.", "file"});
    parser_.addOption({"server-key", "The server's private key (PEM), with --listen.", "file"});
    parser_.addOption({"plain-http", "Serve plain HTTP instead of HTTPS (tests only)."});
    parser_.addOption({"max-connections-per-peer",
                       "Open connections to the server of one client address at most; more are answered 503 "
                       "(0: no cap; default 0). The signal channel counts its own connections against the same "
                       "number; more are closed.",
                       "n"});
    parser_.addOption({"seed", "Fill an empty database with the demo data first."});
    parser_.addOption({"verbose", "Also write debug lines to the log."});
    // The constructor reads the arguments right away, so action and options are ready once it
    // returns.
    read(arguments);
}

QString HostCommandLine::helpText() const
{
    return parser_.helpText();
}

void HostCommandLine::showHelpAll()
{
    // Qt prints the help with its own options and ends the program with 0.
    parser_.process(arguments_);
    // If process() returns instead of ending the program, the program still ends with 0 here.
    std::exit(0);
}

bool HostCommandLine::fail(QString const& text)
{
    // Returns false so that the readers can write "return fail(...)".
    action_ = Action::Error;
    error_ = text;
    return false;
}

void HostCommandLine::read(QStringList const& arguments)
{
    // Covers unknown options and options missing their value at the end of the line.
    if (!parser_.parse(arguments)) {
        fail(parser_.errorText());
        return;
    }
    // The help options win over every other check, even over bad values.
    if (parser_.isSet(QStringLiteral("help"))) {
        action_ = Action::Help;
        return;
    }
    if (parser_.isSet(QStringLiteral("help-all"))) {
        action_ = Action::HelpAll;
        return;
    }
    // An option without its value takes the next option as the value.
    for (auto const& option : valueOptions) {
        // values() returns every occurrence, so a repeated option has each of its values checked.
        for (auto const& value : parser_.values(QLatin1String(option.name)))
            if (value.startsWith(QLatin1String("--"))) {
                fail(QStringLiteral("--%1 %2: %3").arg(QLatin1String(option.name), value, QLatin1String(option.needs)));
                return;
            }
    }
    if (!parser_.positionalArguments().isEmpty()) {
        fail(QStringLiteral("unexpected argument %1 (commands come on standard input)")
                 .arg(parser_.positionalArguments().first()));
        return;
    }
    verbose_ = parser_.isSet(QStringLiteral("verbose"));
    // Set before readFiles, so a file error still leaves these two flags read.
    options_.seed = parser_.isSet(QStringLiteral("seed"));
    // On failure readFiles has already set the error.
    if (!readFiles())
        return;

    // When the option is absent, companyAdminQuery_ is left untouched, so the server's stored
    // setting applies.
    if (parser_.isSet(QStringLiteral("company-admin-query"))) {
        const QString value = parser_.value(QStringLiteral("company-admin-query"));
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            fail(QStringLiteral("--company-admin-query %1: needs on or off").arg(value));
            return;
        }
        companyAdminQuery_ = value == QLatin1String("on");
    }
    if (parser_.isSet(QStringLiteral("timeout"))) {
        const QString value = parser_.value(QStringLiteral("timeout"));
        bool ok = false;
        // For example, "1500" gives 1500, while "0", "-5", "1.5", "10s" and values beyond int all
        // fail.
        timeoutMs_ = value.toInt(&ok, 10);
        if (!ok || timeoutMs_ <= 0) {
            fail(QStringLiteral("--timeout %1: needs a positive number of milliseconds").arg(value));
            return;
        }
    }
    if (!readServer())
        return;
    // Version only after every option has checked out.
    action_ = parser_.isSet(QStringLiteral("version")) ? Action::Version : Action::Start;
}

bool HostCommandLine::readFiles()
{
    options_.databasePath = parser_.value(QStringLiteral("db"));
    // The parser's default means this is checked even without --db.
    QString problem = databaseProblem(options_.databasePath);
    if (!problem.isEmpty())
        return fail(problem);

    // The default path is not checked here; a missing default library shows up only when the
    // plug-in is loaded.
    options_.pluginPath = defaultPluginPath();
    if (parser_.isSet(QStringLiteral("plugin"))) {
        options_.pluginPath = parser_.value(QStringLiteral("plugin"));
        problem = unreadableFile(QStringLiteral("plugin"), options_.pluginPath);
        if (!problem.isEmpty())
            return fail(QStringLiteral("cannot load the plug-in: ") + problem);
    }

    // A key file that is not there yet is made at the start.
    if (parser_.isSet(QStringLiteral("key-file"))) {
        keyFile_ = parser_.value(QStringLiteral("key-file"));
        // Set but empty, as with "--key-file=".
        if (keyFile_.isEmpty())
            return fail(QStringLiteral("--key-file needs a file name"));
        problem = common::DatabaseHelper::keyFileProblem(keyFile_);
        if (!problem.isEmpty())
            return fail(QStringLiteral("--key-file %1: %2").arg(keyFile_, problem));
    }

    if (parser_.isSet(QStringLiteral("trust-ca"))) {
        const QString path = parser_.value(QStringLiteral("trust-ca"));
        problem = unreadableFile(QStringLiteral("trust-ca"), path);
        if (!problem.isEmpty())
            return fail(problem);
        // Every PEM certificate in the file is trusted; a file with none is an error rather than
        // no change.
        authorities_ = QSslCertificate::fromPath(path);
        if (authorities_.isEmpty())
            return fail(QStringLiteral("--trust-ca %1: holds no PEM certificate").arg(path));
    }
    return true;
}

bool HostCommandLine::readServer()
{
    if (!parser_.isSet(QStringLiteral("listen"))) {
        // Each server-only option given without --listen is an error, reported in this order.
        for (const char* option : {"server-cert", "server-key", "plain-http", "max-connections-per-peer"})
            if (parser_.isSet(QLatin1String(option)))
                return fail(QStringLiteral("--%1 needs --listen").arg(QLatin1String(option)));
        return true;
    }
    const QString listen = parser_.value(QStringLiteral("listen"));
    int port = 0;
    QString wrong;
    // On failure ListenAddress fills in the reason; on success it fills in the address and the
    // port.
    if (!server::ListenAddress::parse(listen, &options_.listenAddress, &port, &wrong))
        return fail(QStringLiteral("--listen %1: %2").arg(listen, wrong));
    options_.listenPort = static_cast<quint16>(port);
    // Read before the certificate checks, which plain HTTP skips.
    options_.plainHttp = parser_.isSet(QStringLiteral("plain-http"));
    if (parser_.isSet(QStringLiteral("max-connections-per-peer"))) {
        const QString value = parser_.value(QStringLiteral("max-connections-per-peer"));
        bool ok = false;
        const int cap = value.toInt(&ok, 10);
        // "0" means no cap, and "-1" or "ten" fail.
        if (!ok || cap < 0)
            return fail(QStringLiteral("--max-connections-per-peer %1: needs a number (0: no cap)").arg(value));
        options_.maxConnectionsPerPeer = cap;
    }
    // With plain HTTP, --server-cert and --server-key are not checked or stored, even when given.
    if (options_.plainHttp)
        return true;
    // The certificate comes first, so when both are missing the error names --server-cert.
    for (const char* option : {"server-cert", "server-key"}) {
        if (!parser_.isSet(QLatin1String(option)))
            return fail(QStringLiteral("--listen needs --server-cert and --server-key (or --plain-http); "
                                       "--%1 is missing")
                            .arg(QLatin1String(option)));
        const QString problem = unreadableFile(QLatin1String(option), parser_.value(QLatin1String(option)));
        if (!problem.isEmpty())
            return fail(problem);
    }
    options_.serverCertificate = parser_.value(QStringLiteral("server-cert"));
    options_.serverKey = parser_.value(QStringLiteral("server-key"));
    // A readable file with no PEM certificate is refused before the key is compared with it.
    if (QSslCertificate::fromPath(options_.serverCertificate).isEmpty())
        return fail(QStringLiteral("--server-cert %1: holds no PEM certificate").arg(options_.serverCertificate));
    const QString problem = serverKeyProblem(options_.serverKey, options_.serverCertificate);
    if (!problem.isEmpty())
        return fail(problem);
    return true;
}

} // namespace host
} // namespace vantor
