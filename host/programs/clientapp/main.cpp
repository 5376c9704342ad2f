// selvaran_client: the host's desktop client with the Selvaran plug-in, or, given
// commands, its console client.
//
// Desktop: logs an administrator in (to the host's server over HTTPS, or in process on
// a database file with --in-process) and shows the main window.
// Console: logs in to the server, runs the commands through the plug-in's service
// proxy and logs out.
#include "host/programs/clientapp/ClientCommandLine.h"
#include "host/programs/clientapp/ClientProgram.h"
#include "host/programs/clientapp/DesktopClient.h"
#include "host/core/helpers/LogFormat.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QTextStream>

#include <exception>
#include <memory>
#include <vector>

namespace {

using vantor::host::ClientCommandLine;

// The arguments as argc and argv for Qt's application; bytes holds them and must live as
// long as it.
int toArgv(QStringList const& arguments, std::vector<QByteArray>& bytes, std::vector<char*>& argv)
{
    for (auto const& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    for (auto& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return static_cast<int>(bytes.size());
}

QtMessageHandler qtHandler = nullptr;

// Qt's warnings about the runtime folder it cannot make (see helpWithQtOptions).
void withoutRuntimeFolderWarnings(QtMsgType type, QMessageLogContext const& context, QString const& text)
{
    if (text.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    qtHandler(type, context, text);
}

// --help-all: Qt's options are those of the desktop client's QApplication, made on the
// offscreen platform, which needs no display. Qt's GUI start looks for a file in the
// session's runtime folder and, when the session has none it can use (no
// XDG_RUNTIME_DIR), makes one in the temporary folder. The help makes no file: its
// temporary folder is /dev/null, below which nothing can be made, and Qt's warnings
// about that stay out of the help.
int helpWithQtOptions(ClientCommandLine& commandLine)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TMPDIR", "/dev/null");
    qtHandler = qInstallMessageHandler(withoutRuntimeFolderWarnings);
    std::vector<QByteArray> bytes;
    std::vector<char*> argv;
    int argc = toArgv(commandLine.qtArguments(), bytes, argv);
    QApplication app(argc, argv.data());
    commandLine.showHelpAll(); // ends the program with 0
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The whole command line is read and checked before the application is made: the
    // desktop client's QApplication needs a display, and neither a command-line error nor
    // the help does. Commands make a console client, which needs none either.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    ClientCommandLine commandLine(arguments);
    switch (commandLine.run()) {
    case ClientCommandLine::Run::Error:
        QTextStream(stderr) << commandLine.errorText();
        return commandLine.exitStatus();
    case ClientCommandLine::Run::Help: {
        QCoreApplication app(argc, argv); // the program's name in the usage line
        QTextStream(stdout) << commandLine.helpText();
        return 0;
    }
    case ClientCommandLine::Run::HelpAll:
        return helpWithQtOptions(commandLine);
    case ClientCommandLine::Run::Desktop:
    case ClientCommandLine::Run::Console:
        break;
    }

    const bool console = commandLine.run() == ClientCommandLine::Run::Console;
    std::vector<QByteArray> qtBytes;
    std::vector<char*> qtArgv;
    int qtArgc = toArgv(commandLine.qtArguments(), qtBytes, qtArgv);
    std::unique_ptr<QCoreApplication> app(console ? new QCoreApplication(argc, argv)
                                                  : new QApplication(qtArgc, qtArgv.data()));
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationName(QStringLiteral("selvaran_client"));
    vantor::host::LogFormat::install(commandLine.verbose());
    const QString defaultPlugin = QCoreApplication::applicationDirPath() + QStringLiteral("/libselvaran_plugin.so");

    if (!console) {
        vantor::host::DesktopClient::Options options = commandLine.desktopOptions();
        if (options.pluginPath.isEmpty())
            options.pluginPath = defaultPlugin;
        try {
            vantor::host::DesktopClient client(options);
            return client.run();
        } catch (std::exception const& e) {
            QTextStream(stderr) << "selvaran_client: " << e.what() << "\n";
            return 1;
        }
    }

    vantor::host::ClientProgram::Options options = commandLine.consoleOptions();
    if (options.pluginPath.isEmpty())
        options.pluginPath = defaultPlugin;
    vantor::host::ClientProgram program(options);
    if (!program.start())
        return 1;
    const int status = program.run(commandLine.commands());
    program.stop();
    return status;
}
