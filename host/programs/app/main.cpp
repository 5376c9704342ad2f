// selvaran_host: a host on a SQLite file that loads the Selvaran plug-in.
// Commands come line by line on standard input (--help lists them).
#include "host/programs/app/HostCommandLine.h"
#include "host/programs/app/HostProgram.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/helpers/LogFormat.h"
#include "host/plugin/PluginLoader.h"
#include "host/plugin/ServicePluginBase.h"

#include <QDebug>
#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QSocketNotifier>
#include <QSslConfiguration>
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

// SIGTERM and SIGINT reach the event loop through this pair: the handler only writes
// a byte, the main thread reads it and stops as on "quit".
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGPIPE is ignored: a reader of the host's output that goes away (a closed log pipe)
// fails those writes and ends nothing; the host stops at the end of its input or on a
// signal as always, its database closed.
bool installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

int usageError(QString const& text)
{
    QTextStream(stderr) << programName << ": " << text << "\n"
                        << "Try '" << programName << " --help'.\n";
    return vantor::host::HostCommandLine::errorExitStatus;
}

// --version: the program's and the plug-in's versions; 1 when the plug-in cannot be loaded.
int showVersion(QString const& pluginPath)
{
    QTextStream out(stdout);
    out << programName << " " << QCoreApplication::applicationVersion() << "\n";
    QString error;
    const auto loaded = vantor::common::PluginLoader::load(pluginPath, &error);
    auto* plugin = qobject_cast<vantor::common::ServicePluginBase*>(loaded.instance);
    if (!plugin) {
        QTextStream(stderr) << programName << ": cannot load the plug-in " << pluginPath << ": "
                            << (error.isEmpty() ? QStringLiteral("not a service plug-in") : error) << "\n";
        return 1;
    }
    out << plugin->getDisplayName() << " " << plugin->getVersion() << " (build " << plugin->getBuildNumber()
        << ") from " << loaded.path << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationName(QString::fromLatin1(programName));
    QCoreApplication::setApplicationVersion(QStringLiteral(SELVARAN_HOST_VERSION));

    // The command line is checked whole before anything starts.
    vantor::host::HostCommandLine commandLine(QCoreApplication::arguments());
    using Action = vantor::host::HostCommandLine::Action;
    switch (commandLine.action()) {
    case Action::Error:
        return usageError(commandLine.error());
    case Action::Help:
        QTextStream(stdout) << commandLine.helpText();
        return 0;
    case Action::HelpAll:
        commandLine.showHelpAll();
    case Action::Version:
    case Action::Start:
        break;
    }
    vantor::host::LogFormat::install(commandLine.verbose());
    const vantor::host::HostProgram::Options options = commandLine.options();
    if (commandLine.action() == Action::Version)
        return showVersion(options.pluginPath);

    if (!commandLine.keyFile().isEmpty()) {
        vantor::common::DatabaseHelper::setKeyFilePath(commandLine.keyFile());
    } else {
        // The key file the host's settings name (or the one in its data folder) is held
        // to what the option's is; it is no command-line error, but the host cannot start.
        const QString keyFile = vantor::common::DatabaseHelper::keyFilePath();
        const QString problem = vantor::common::DatabaseHelper::keyFileProblem(keyFile);
        if (!problem.isEmpty()) {
            QTextStream(stderr) << programName << ": the password key file " << keyFile << ": " << problem << "\n";
            return 1;
        }
    }
    // The host's password key exists from its first start on, so that a password typed
    // in any client can be stored (the key itself is never printed).
    try {
        vantor::common::DatabaseHelper::ensureKey();
    } catch (std::exception const& e) {
        qWarning().noquote() << "selvaran_host: no password key, passwords cannot be stored:" << e.what();
    }
    if (commandLine.companyAdminQuery().has_value())
        QSettings().setValue(QStringLiteral("Database/CompanyAdminQuery"), *commandLine.companyAdminQuery());
    if (!commandLine.trustedAuthorities().isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(commandLine.trustedAuthorities());
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    if (commandLine.timeoutMs() > 0)
        QSettings().setValue(QStringLiteral("SelvaranPlugin/RequestTimeoutMs"), commandLine.timeoutMs());

    if (!installSignalHandlers()) {
        QTextStream(stderr) << programName << ": cannot install the handlers of SIGTERM, SIGINT and SIGPIPE\n";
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
