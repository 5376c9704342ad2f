// selvaran_host: a host on a SQLite file that loads the Selvaran plug-in.
// Commands come line by line on standard input (--help lists them).
#include "host/programs/app/HostProgram.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/helpers/LogFormat.h"
#include "host/net/server/ListenAddress.h"
#include "host/plugin/PluginLoader.h"
#include "host/plugin/ServicePluginBase.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const programName = "selvaran_host";
const QString defaultDatabase = QStringLiteral("selvaran-host.sqlite");

// SIGTERM and SIGINT reach the event loop through this pair: the handler only writes
// a byte, the main thread reads it and stops as on "quit".
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

bool installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

int usageError(QString const& text)
{
    QTextStream(stderr) << programName << ": " << text << "\n"
                        << "Try '" << programName << " --help'.\n";
    return 2;
}

// An option's file: it must exist and be readable. Empty text when it is.
QString unreadableFile(QString const& option, QString const& path)
{
    const QFileInfo info(path);
    if (path.isEmpty())
        return QStringLiteral("--%1 needs a file name").arg(option);
    if (!info.exists())
        return QStringLiteral("--%1 %2: no such file").arg(option, path);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("--%1 %2: not a readable file").arg(option, path);
    return QString();
}

QString defaultPluginPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libselvaran_plugin.so");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationName(QString::fromLatin1(programName));
    QCoreApplication::setApplicationVersion(QStringLiteral(SELVARAN_HOST_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantor host stand-in that loads the Selvaran plug-in.\n") +
                                     vantor::host::HostProgram::help() +
                                     QStringLiteral("\nLog lines go to standard error with time, level and category "
                                                    "(QT_MESSAGE_PATTERN replaces the format; debug lines need "
                                                    "--verbose or QT_LOGGING_RULES). Exit status: 0 after a clean "
                                                    "stop, 1 when the host cannot start or stop cleanly, 2 for a "
                                                    "command-line error."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption(QStringLiteral("version"), "Shows the program's and the plug-in's versions.");
    parser.addOption(versionOption);
    parser.addOption({"db", "SQLite database file (default: " + defaultDatabase + ").", "file", defaultDatabase});
    parser.addOption({"key-file",
                      "Key file of stored passwords (default: the host's setting, else its data folder).", "file"});
    parser.addOption({"trust-ca", "Also trust this CA (PEM) for the HFEs' certificates (default: only the system's).",
                      "file"});
    parser.addOption({"timeout",
                      "Time limit of one request to an HFE, in ms (kept in the server's settings; default: the "
                      "setting, else 10000).",
                      "ms"});
    parser.addOption({"company-admin-query",
                      "Administrators act for companies through the company-admin query, where a group that manages "
                      "no company also acts for each single company: on or off (kept in the server's settings; "
                      "default: the setting).",
                      "on|off"});
    parser.addOption({"plugin", "The Selvaran plug-in library (default: libselvaran_plugin.so next to this program).",
                      "file"});
    parser.addOption({"listen",
                      "Serve remote calls and the plug-in's routes on this address:port (HTTPS; an IPv6 address in "
                      "brackets, [::1]:8444; port 0: any free port; default: no server). Needs --server-cert and "
                      "--server-key.",
                      "address:port"});
    parser.addOption({"server-cert", "The server's certificate (PEM), with --listen.", "file"});
    parser.addOption({"server-key", "The server's private key (PEM), with --listen.", "file"});
    parser.addOption({"plain-http", "Serve plain HTTP instead of HTTPS (tests only)."});
    parser.addOption({"max-connections-per-peer",
                      "Open connections to the server of one client address at most; more are answered 503 "
                      "(0: no cap; default 0). The signal channel counts its own connections against the same "
                      "number; more are closed.", "n"});
    parser.addOption({"seed", "Fill an empty database with the demo data first."});
    parser.addOption({"verbose", "Also write debug lines to the log."});

    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    // The help with Qt's own options: process() prints it and exits with 0.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument %1 (commands come on standard input)")
                              .arg(parser.positionalArguments().first()));

    vantor::host::LogFormat::install(parser.isSet("verbose"));

    // The command line is checked whole before anything starts.
    vantor::host::HostProgram::Options options;
    options.databasePath = parser.value("db");
    if (options.databasePath.isEmpty())
        return usageError(QStringLiteral("--db needs a file name"));
    if (QFileInfo(options.databasePath).isDir())
        return usageError(QStringLiteral("--db %1: is a folder, not a file").arg(options.databasePath));
    options.seed = parser.isSet("seed");
    options.pluginPath = parser.isSet("plugin") ? parser.value("plugin") : defaultPluginPath();
    if (parser.isSet("plugin")) {
        const QString problem = unreadableFile(QStringLiteral("plugin"), options.pluginPath);
        if (!problem.isEmpty())
            return usageError(QStringLiteral("cannot load the plug-in: ") + problem);
    }

    QList<QSslCertificate> authorities;
    if (parser.isSet("trust-ca")) {
        const QString path = parser.value("trust-ca");
        QString problem = unreadableFile(QStringLiteral("trust-ca"), path);
        if (problem.isEmpty()) {
            authorities = QSslCertificate::fromPath(path);
            if (authorities.isEmpty())
                problem = QStringLiteral("--trust-ca %1: holds no PEM certificate").arg(path);
        }
        if (!problem.isEmpty())
            return usageError(problem);
    }

    if (parser.isSet("company-admin-query")) {
        const QString value = parser.value("company-admin-query");
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return usageError(QStringLiteral("--company-admin-query %1: needs on or off").arg(value));
    }

    int timeout = 0;
    if (parser.isSet("timeout")) {
        bool ok = false;
        timeout = parser.value("timeout").toInt(&ok, 10);
        if (!ok || timeout <= 0)
            return usageError(QStringLiteral("--timeout %1: needs a positive number of milliseconds")
                                  .arg(parser.value("timeout")));
    }

    if (parser.isSet("listen")) {
        const QString listen = parser.value("listen");
        int port = 0;
        QString wrong;
        if (!vantor::server::ListenAddress::parse(listen, &options.listenAddress, &port, &wrong))
            return usageError(QStringLiteral("--listen %1: %2").arg(listen, wrong));
        options.listenPort = static_cast<quint16>(port);
        options.plainHttp = parser.isSet("plain-http");
        if (parser.isSet("max-connections-per-peer")) {
            bool ok = false;
            const int cap = parser.value("max-connections-per-peer").toInt(&ok, 10);
            if (!ok || cap < 0)
                return usageError(QStringLiteral("--max-connections-per-peer %1: needs a number (0: no cap)")
                                      .arg(parser.value("max-connections-per-peer")));
            options.maxConnectionsPerPeer = cap;
        }
        if (!options.plainHttp) {
            for (const char* option : {"server-cert", "server-key"}) {
                if (!parser.isSet(option))
                    return usageError(QStringLiteral("--listen needs --server-cert and --server-key (or --plain-http); "
                                                     "--%1 is missing")
                                          .arg(QLatin1String(option)));
                const QString problem = unreadableFile(QLatin1String(option), parser.value(option));
                if (!problem.isEmpty())
                    return usageError(problem);
            }
            options.serverCertificate = parser.value("server-cert");
            options.serverKey = parser.value("server-key");
            if (QSslCertificate::fromPath(options.serverCertificate).isEmpty())
                return usageError(QStringLiteral("--server-cert %1: holds no PEM certificate").arg(options.serverCertificate));
        }
    } else {
        for (const char* option : {"server-cert", "server-key", "plain-http", "max-connections-per-peer"})
            if (parser.isSet(option))
                return usageError(QStringLiteral("--%1 needs --listen").arg(QLatin1String(option)));
    }

    if (parser.isSet(versionOption)) {
        QTextStream out(stdout);
        out << programName << " " << QCoreApplication::applicationVersion() << "\n";
        QString error;
        const auto loaded = vantor::common::PluginLoader::load(options.pluginPath, &error);
        auto* plugin = qobject_cast<vantor::common::ServicePluginBase*>(loaded.instance);
        if (!plugin) {
            QTextStream(stderr) << programName << ": cannot load the plug-in " << options.pluginPath << ": "
                                << (error.isEmpty() ? QStringLiteral("not a service plug-in") : error) << "\n";
            return 1;
        }
        out << plugin->getDisplayName() << " " << plugin->getVersion() << " (build " << plugin->getBuildNumber()
            << ") from " << loaded.path << "\n";
        return 0;
    }

    if (parser.isSet("key-file"))
        vantor::common::DatabaseHelper::setKeyFilePath(parser.value("key-file"));
    // The host's password key exists from its first start on, so that a password typed
    // in any client can be stored (the key itself is never printed).
    try {
        vantor::common::DatabaseHelper::ensureKey();
    } catch (std::exception const& e) {
        qWarning().noquote() << "selvaran_host: no password key, passwords cannot be stored:" << e.what();
    }
    if (parser.isSet("company-admin-query"))
        QSettings().setValue(QStringLiteral("Database/CompanyAdminQuery"),
                             parser.value("company-admin-query") == QLatin1String("on"));
    if (!authorities.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(authorities);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    if (timeout > 0)
        QSettings().setValue(QStringLiteral("SelvaranPlugin/RequestTimeoutMs"), timeout);

    if (!installSignalHandlers()) {
        QTextStream(stderr) << programName << ": cannot install the handlers of SIGTERM and SIGINT\n";
        return 1;
    }
    std::unique_ptr<vantor::host::HostProgram> started;
    try {
        started = std::make_unique<vantor::host::HostProgram>(options);
    } catch (vantor::host::HostProgram::NotStarted const&) {
        return 1; // said, and the database closed
    } catch (std::exception const& e) {
        QTextStream(stderr) << programName << ": " << e.what() << "\n";
        return 1;
    }
    // A signal that came during the start is handled now.
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&started] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        started->requestStop();
    });
    // Standard input is read in a thread of its own; each line runs on the main
    // thread. After the stop began, lines are no longer taken.
    static std::atomic<bool> takingInput{true};
    QPointer<vantor::host::HostProgram> program(started.get());
    std::thread reader([program] {
        std::string line;
        while (takingInput && std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line);
            if (!takingInput)
                return;
            QMetaObject::invokeMethod(
                qApp,
                [program, text] {
                    if (takingInput && program)
                        program->execute(text);
                },
                Qt::QueuedConnection);
        }
        // End of input stops as "quit" does, after the lines before it.
        if (takingInput)
            QMetaObject::invokeMethod(
                qApp,
                [program] {
                    if (takingInput && program)
                        program->execute(QStringLiteral("quit"));
                },
                Qt::QueuedConnection);
    });
    reader.detach();
    app.exec();
    takingInput = false;
    const bool clean = started->shutdown();
    started.reset();
    // The reader thread may still wait for input: the process ends without it.
    std::cout.flush();
    std::fflush(stdout); // not all streams: the reader thread holds stdin
    std::fflush(stderr);
    ::_exit(clean ? 0 : 1);
}
