/*
 * Turns the client's arguments into one run: help, help-all, an error with its text and exit
 * status, a console run with its commands, or a desktop run with its settings. read() first splits
 * the options from the commands itself and hands only the options to the QCommandLineParser. It
 * then checks the company, the console and desktop options, the values, the console's user and
 * password, and the plug-in file, before it fills console_ or desktop_. Each check stops at its
 * first failure through refuse(), which sets the Error run.
 */
#include "host/programs/clientapp/ClientCommandLine.h"

#include "host/client/translations/HostTranslation.h"
#include "host/core/helpers/ReadableFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

namespace vantor {
namespace host {

namespace {

const QString programName = QStringLiteral("selvaran_client");

// Options with a value name take a value, and a fourth field is the value used when the option is
// absent; --company, for example, reads as "-1" unless given.
QList<QCommandLineOption> programOptions()
{
    return {
        {"server", "The host server's address (an https URL).", "url", "https://127.0.0.1:8443"},
        {"ca", "The CA (PEM) the server's certificate must chain to.", "file"},
        {"user", "The administrator's user name.", "name"},
        {"password-env", "The environment variable holding the password.", "variable", "SELVARAN_PASSWORD"},
        {"company", "The company to act for, asked for at the log-in (its id; -1: every company).", "id", "-1"},
        {"plugin", "The Selvaran plug-in library (default: next to this program).", "file"},
        {"in-process", "Desktop only: work in process on this host database file (no server).", "file"},
        {"seed", "Desktop, in process: fill an empty database with the demo data (and the administrator --user "
                 "with the password, when both are given)."},
        {"lang", "Desktop: the language of the user interface (hu: Hungarian).", "language"},
        {"screenshot", "Desktop: save a picture of the main window to this PNG file and end.", "file"},
        {"key-file", "In process: the host's key file of stored passwords (made at the first start).", "file"},
        {"verbose", "Also write debug lines to the log (standard error)."},
    };
}

// The options that take a value, by name.
QStringList valuedOptions()
{
    QStringList names;
    // Each option here is made with one name, so the list holds the long names that follow "--".
    for (auto const& option : programOptions())
        if (!option.valueName().isEmpty())
            names << option.names();
    return names;
}

// What each option's value must be, named in the error of an empty one.
QString wantedValue(QString const& option)
{
    if (option == QLatin1String("server"))
        return QStringLiteral("an https URL with a host, such as https://127.0.0.1:8443");
    if (option == QLatin1String("user"))
        return QStringLiteral("the administrator's user name");
    if (option == QLatin1String("password-env"))
        return QStringLiteral("the name of an environment variable");
    if (option == QLatin1String("lang"))
        return QStringLiteral("a language (known: %1)").arg(ClientCommandLine::languages().join(QStringLiteral(", ")));
    // The remaining valued options (ca, plugin, in-process, screenshot, key-file) name files; an
    // empty --company never gets here, because read() refuses it earlier with its own text.
    return QStringLiteral("a file name");
}

} // namespace

// The help text ends with the console commands' help, and read() runs at once, so run_ holds the
// outcome as soon as the object exists.
ClientCommandLine::ClientCommandLine(QStringList const& arguments, QProcessEnvironment const& environment)
{
    parser_.setApplicationDescription(
        QStringLiteral("Desktop client of the Vantor host with the Selvaran plug-in; with commands, its console "
                       "client.\n") +
        ClientProgram::help());
    parser_.addHelpOption();
    parser_.addOptions(programOptions());
    parser_.addPositionalArgument("commands", "Console commands to run, in order.", "[command [arguments]]...");
    read(arguments, environment);
}

QStringList ClientCommandLine::languages()
{
    return HostTranslation::languages();
}

// Returns false so that a check can end with "return refuse(...)"; the text ends in a newline,
// ready to print.
bool ClientCommandLine::refuse(QString const& text, int status)
{
    run_ = Run::Error;
    errorText_ = programName + QStringLiteral(": ") + text + QLatin1Char('\n');
    exitStatus_ = status;
    return false;
}

bool ClientCommandLine::read(QStringList const& arguments, QProcessEnvironment const& environment)
{
    // The options and their values apart from the commands and their arguments, which
    // may start with '-' ("health-check -1"): the parser would take those for options.
    // An argument that starts with '-' and a digit is never an option; "--" ends the
    // options.
    const QStringList valued = valuedOptions();
    // The parser expects the program's name first, and so does Qt's application; value(0) gives an
    // empty name for an empty list.
    optionArguments_ << arguments.value(0);
    qtArguments_ << arguments.value(0);
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString argument = arguments[i];
        // "-v" and "--server" are options, while "-1", "-" on its own and anything after the end
        // of the options are commands or their arguments.
        const bool option = !optionsEnded && argument.size() > 1 && argument.startsWith(QLatin1Char('-')) &&
                            !argument.at(1).isDigit();
        if (!option) {
            if (!optionsEnded && argument == QLatin1String("--"))
                optionsEnded = true;
            else
                commands_ << argument;
            continue;
        }
        // The first "--" ends the options; after it, every argument, including a later "--", is a
        // command.
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QStringList taken{argument};
        // "--company=3" stays one argument named "company"; "--company 3" takes the next argument
        // as its value, and a valued option given last takes none, which leaves the parser to
        // report the missing value.
        const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
        if (argument.startsWith(QLatin1String("--")) && !argument.contains(QLatin1Char('=')) &&
            valued.contains(name) && i + 1 < arguments.size())
            taken << arguments[++i];
        // The parser only ever sees these, so commands and their arguments may stand between the
        // options.
        optionArguments_ << taken;
        // Qt's application takes "--plugin FILE" for one of its own options.
        if (name != QLatin1String("plugin"))
            qtArguments_ << taken;
    }

    // Only the option arguments are parsed; the commands were set apart above.
    if (!parser_.parse(optionArguments_))
        return refuse(parser_.errorText() + QStringLiteral("\nTry '") + programName + QStringLiteral(" --help'."));
    if (parser_.isSet(QStringLiteral("help"))) {
        run_ = Run::Help;
        return true;
    }
    if (parser_.isSet(QStringLiteral("help-all"))) {
        run_ = Run::HelpAll;
        return true;
    }

    bool companyRead = false;
    // "-1" and "7" are read; "-2", "abc" and an empty value are refused here.
    const int companyId = parser_.value("company").toInt(&companyRead);
    if (!companyRead || companyId < -1)
        return refuse(QStringLiteral("--company %1: needs a company's id, or -1 for every company")
                          .arg(parser_.value("company")));
    // Any command at all makes this a console run; without one it is the desktop client.
    const bool console = !commands_.isEmpty();
    if (console) {
        for (const char* option : {"in-process", "seed", "lang", "screenshot", "key-file"})
            if (parser_.isSet(QLatin1String(option)))
                return refuse(QStringLiteral("--%1 is for the desktop client only; console commands go to the server")
                                  .arg(QLatin1String(option)));
        // The commands are checked before the log-in.
        const QString problem = ClientProgram::checkCommands(commands_);
        if (!problem.isEmpty()) {
            refuse(problem);
            errorText_ += ClientProgram::help();
            return false;
        }
    } else if (parser_.isSet("seed") && !parser_.isSet("in-process")) {
        return refuse(QStringLiteral("--seed fills an in-process database; the server's database is the host "
                                     "program's"));
    }
    // The values are checked before the console's log-in and the plug-in, so a bad --server is
    // reported ahead of a missing password or plug-in file.
    if (!checkValues() || (console && !checkConsole(environment)) || !checkPlugin())
        return false;

    verbose_ = parser_.isSet(QStringLiteral("verbose"));
    // Never from the command line, where every user of the machine could read it.
    const QString password = environment.value(parser_.value("password-env"));
    if (console) {
        run_ = Run::Console;
        console_.serverUrl = parser_.value("server");
        console_.caCertificateFile = parser_.value("ca");
        console_.userName = parser_.value("user");
        console_.password = password;
        console_.companyId = companyId;
        console_.pluginPath = parser_.value("plugin");
        return true;
    }
    run_ = Run::Desktop;
    desktop_.pluginPath = parser_.value("plugin");
    desktop_.serverUrl = parser_.value("server");
    desktop_.caCertificateFile = parser_.value("ca");
    desktop_.companyId = companyId;
    desktop_.inProcess = parser_.isSet("in-process");
    // Empty unless --in-process was given.
    desktop_.databasePath = parser_.value("in-process");
    desktop_.seed = parser_.isSet("seed");
    desktop_.userName = parser_.value("user");
    desktop_.password = password;
    desktop_.language = parser_.value("lang");
    desktop_.keyFilePath = parser_.value("key-file");
    desktop_.screenshotPath = parser_.value("screenshot");
    return true;
}

bool ClientCommandLine::checkValues()
{
    for (auto const& option : valuedOptions())
        if (parser_.isSet(option) && parser_.value(option).isEmpty())
            return refuse(QStringLiteral("--%1 needs %2").arg(option, wantedValue(option)));

    const QString server = parser_.value("server");
    const QUrl serverUrl(server, QUrl::StrictMode);
    if (!serverUrl.isValid() || serverUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        serverUrl.host().isEmpty())
        return refuse(QStringLiteral("--server %1: needs %2").arg(server, wantedValue(QStringLiteral("server"))));

    if (parser_.isSet("ca")) {
        const QString ca = parser_.value("ca");
        if (!ReadableFile::problem(ca).isEmpty())
            return refuse(QStringLiteral("--ca %1: no such readable file").arg(ca));
    }

    // Files the client makes when they are missing.
    for (const char* option : {"in-process", "key-file", "screenshot"}) {
        if (!parser_.isSet(QLatin1String(option)))
            continue;
        const QString path = parser_.value(QLatin1String(option));
        const QFileInfo info(path);
        if (info.isDir())
            return refuse(QStringLiteral("--%1 %2: is a folder, not a file").arg(QLatin1String(option), path));
        if (info.exists() && !info.isFile())
            return refuse(QStringLiteral("--%1 %2: not a regular file").arg(QLatin1String(option), path));
    }

    if (parser_.isSet("lang")) {
        const QString language = parser_.value("lang");
        // "hu" gives the locale name "hu_HU", whose part before '_' is "hu"; a name QLocale cannot
        // read gives the C locale and is refused.
        const QLocale locale(language);
        if (locale.language() == QLocale::C ||
            !languages().contains(locale.name().section(QLatin1Char('_'), 0, 0)))
            return refuse(QStringLiteral("--lang %1: unknown language (known: %2)")
                              .arg(language, languages().join(QStringLiteral(", "))));
    }
    return true;
}

bool ClientCommandLine::checkConsole(QProcessEnvironment const& environment)
{
    const QString variable = parser_.value("password-env");
    // Both the user name and the variable's value must be non-empty; the refusal names the
    // variable so the user knows where the password is looked for.
    if (parser_.value("user").isEmpty() || environment.value(variable).isEmpty())
        return refuse(QStringLiteral("give --user and the password in $%1").arg(variable));
    return true;
}

bool ClientCommandLine::checkPlugin()
{
    // Both clients say the same of a plug-in they cannot load, and end with 1.
    if (!parser_.isSet("plugin"))
        return true;
    const QString path = parser_.value("plugin");
    const QString problem = ReadableFile::problem(path);
    if (!problem.isEmpty())
        return refuse(QStringLiteral("cannot load the plug-in: %1: %2").arg(path, problem), 1);
    return true;
}

QString ClientCommandLine::helpText() const
{
    return parser_.helpText();
}

void ClientCommandLine::showHelpAll()
{
    // process() prints the help and ends the program with 0.
    parser_.process(optionArguments_);
}

} // namespace host
} // namespace vantor
