// selvaran_client: the console client of the host server. Logs in as an administrator,
// runs the commands through the plug-in's service proxy and logs out.
#include "host/clientapp/ClientProgram.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Reads the options, refuses to run without a user name and a password, then runs start, the
// positional commands in order, and stop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationName(QStringLiteral("selvaran_client"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Console client of the Vantor host server.\n") +
                                     vantor::host::ClientProgram::help());
    parser.addHelpOption();
    parser.addOption({"server", "The host server's address.", "url", "https://127.0.0.1:8443"});
    parser.addOption({"ca", "The CA (PEM) the server's certificate must chain to.", "file"});
    parser.addOption({"user", "The administrator's user name.", "name"});
    parser.addOption({"password-env", "The environment variable holding the password.", "variable",
                      "SELVARAN_PASSWORD"});
    parser.addOption({"company", "The company to act for.", "id", "-1"});
    parser.addOption({"plugin", "The Selvaran plug-in library (default: next to this program).", "file"});
    parser.addPositionalArgument("commands", "Commands to run, in order.", "[command [arguments]]...");
    parser.process(app);

    QTextStream err(stderr);
    vantor::host::ClientProgram::Options options;
    options.serverUrl = parser.value("server");
    options.caCertificateFile = parser.value("ca");
    options.userName = parser.value("user");
    // Never from the command line, where every user of the machine could read it.
    options.password = qEnvironmentVariable(parser.value("password-env").toUtf8().constData());
    // toInt yields 0 for a text that is not a number, so a mistyped company id becomes 0, not the
    // default -1.
    options.companyId = parser.value("company").toInt();
    // Without --plugin, the library is looked for in the directory of the running program.
    options.pluginPath = parser.isSet("plugin")
                             ? parser.value("plugin")
                             : QCoreApplication::applicationDirPath() + QStringLiteral("/libselvaran_plugin.so");
    // Missing credentials exit with status 2 before any connection is tried; a failed start gives
    // 1.
    if (options.userName.isEmpty() || options.password.isEmpty()) {
        err << "selvaran_client: give --user and the password in $" << parser.value("password-env") << "\n";
        return 2;
    }
    vantor::host::ClientProgram program(options);
    if (!program.start())
        return 1;
    const int status = program.run(parser.positionalArguments());
    // stop is reached only after a successful start, and runs whatever status the commands
    // returned.
    program.stop();
    return status;
}
