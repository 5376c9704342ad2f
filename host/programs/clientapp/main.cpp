// selvaran_client: the host's desktop client with the Selvaran plug-in, or, given
// commands, its console client.
//
// Desktop: logs an administrator in (to the host's server over HTTPS, or in process on
// a database file with --in-process) and shows the main window.
// Console: logs in to the server, runs the commands through the plug-in's service
// proxy and logs out.
#include "host/programs/clientapp/ClientProgram.h"
#include "host/programs/clientapp/DesktopClient.h"
#include "host/core/helpers/LogFormat.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <exception>
#include <memory>
#include <vector>

namespace {

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Desktop client of the Vantor host with the Selvaran plug-in; with commands, its console "
                       "client.\n") +
        vantor::host::ClientProgram::help());
    parser.addHelpOption();
    parser.addOption({"server", "The host server's address.", "url", "https://127.0.0.1:8443"});
    parser.addOption({"ca", "The CA (PEM) the server's certificate must chain to.", "file"});
    parser.addOption({"user", "The administrator's user name.", "name"});
    parser.addOption({"password-env", "The environment variable holding the password.", "variable",
                      "SELVARAN_PASSWORD"});
    parser.addOption(
        {"company", "The company to act for, asked for at the log-in (its id; -1: every company).", "id", "-1"});
    parser.addOption({"plugin", "The Selvaran plug-in library (default: next to this program).", "file"});
    parser.addOption({"in-process", "Desktop only: work in process on this host database file (no server).", "file"});
    parser.addOption({"seed", "Desktop, in process: fill an empty database with the demo data (and the "
                              "administrator --user with the password, when both are given)."});
    parser.addOption({"lang", "Desktop: the language of the user interface (hu: Hungarian).", "language"});
    parser.addOption({"screenshot", "Desktop: save a picture of the main window to this PNG file and end.", "file"});
    parser.addOption({"key-file", "In process: the host's key file of stored passwords (made at the first start).", "file"});
    parser.addOption({"verbose", "Also write debug lines to the log (standard error)."});
    parser.addPositionalArgument("commands", "Console commands to run, in order.", "[command [arguments]]...");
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
    QCommandLineParser parser;
    addOptions(parser);
    QTextStream err(stderr);
    if (!parser.parse(arguments)) {
        err << "selvaran_client: " << parser.errorText() << "\nTry 'selvaran_client --help'.\n";
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QCoreApplication app(argc, argv); // the program's name in the usage line
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        // Qt's options are those of the desktop client's QApplication: made on the
        // offscreen platform, it needs no display. process() prints them and exits with 0.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        parser.process(app);
        return 0;
    }
    bool companyRead = false;
    const int companyId = parser.value("company").toInt(&companyRead);
    if (!companyRead || companyId < -1) {
        err << "selvaran_client: --company " << parser.value("company")
            << ": needs a company's id, or -1 for every company\n";
        return 2;
    }
    const bool console = !parser.positionalArguments().isEmpty();
    if (console) {
        for (const char* option : {"in-process", "seed", "lang", "screenshot", "key-file"}) {
            if (parser.isSet(QLatin1String(option))) {
                err << "selvaran_client: --" << option
                    << " is for the desktop client only; console commands go to the server\n";
                return 2;
            }
        }
    } else if (parser.isSet("seed") && !parser.isSet("in-process")) {
        err << "selvaran_client: --seed fills an in-process database; the server's database is the host "
               "program's\n";
        return 2;
    }

    // QApplication takes "--plugin FILE" for one of Qt's own options and would try to load
    // our plug-in as a Qt one: it gets the command line without it (ours is read above).
    std::vector<char*> qtArguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (i > 0 && (argument == "--plugin" || argument == "-plugin")) {
            ++i;
            continue;
        }
        if (i > 0 && (argument.startsWith("--plugin=") || argument.startsWith("-plugin=")))
            continue;
        qtArguments.push_back(argv[i]);
    }
    qtArguments.push_back(nullptr);
    int qtArgumentCount = static_cast<int>(qtArguments.size()) - 1;
    std::unique_ptr<QCoreApplication> app(console ? new QCoreApplication(argc, argv)
                                                  : new QApplication(qtArgumentCount, qtArguments.data()));
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationName(QStringLiteral("selvaran_client"));
    vantor::host::LogFormat::install(parser.isSet(QStringLiteral("verbose")));
    const QString pluginPath = parser.isSet("plugin")
                                   ? parser.value("plugin")
                                   : QCoreApplication::applicationDirPath() + QStringLiteral("/libselvaran_plugin.so");
    // Never from the command line, where every user of the machine could read it.
    const QString password = qEnvironmentVariable(parser.value("password-env").toUtf8().constData());

    if (!console) {
        vantor::host::DesktopClient::Options options;
        options.pluginPath = pluginPath;
        options.serverUrl = parser.value("server");
        options.caCertificateFile = parser.value("ca");
        options.companyId = companyId;
        options.inProcess = parser.isSet("in-process");
        options.databasePath = parser.value("in-process");
        options.seed = parser.isSet("seed");
        options.userName = parser.value("user");
        options.password = password;
        options.language = parser.value("lang");
        options.keyFilePath = parser.value("key-file");
        options.screenshotPath = parser.value("screenshot");
        try {
            vantor::host::DesktopClient client(options);
            return client.run();
        } catch (std::exception const& e) {
            err << "selvaran_client: " << e.what() << "\n";
            return 1;
        }
    }

    vantor::host::ClientProgram::Options options;
    options.serverUrl = parser.value("server");
    options.caCertificateFile = parser.value("ca");
    options.userName = parser.value("user");
    options.password = password;
    options.companyId = companyId;
    options.pluginPath = pluginPath;
    // The commands are checked before the log-in.
    const QString problem = vantor::host::ClientProgram::checkCommands(parser.positionalArguments());
    if (!problem.isEmpty()) {
        err << "selvaran_client: " << problem << "\n" << vantor::host::ClientProgram::help();
        return 2;
    }
    if (options.userName.isEmpty() || options.password.isEmpty()) {
        err << "selvaran_client: give --user and the password in $" << parser.value("password-env") << "\n";
        return 2;
    }
    const QFileInfo ca(options.caCertificateFile);
    if (!options.caCertificateFile.isEmpty() && (!ca.isFile() || !ca.isReadable())) {
        err << "selvaran_client: --ca " << options.caCertificateFile << ": no such readable file\n";
        return 2;
    }
    vantor::host::ClientProgram program(options);
    if (!program.start())
        return 1;
    const int status = program.run(parser.positionalArguments());
    program.stop();
    return status;
}
