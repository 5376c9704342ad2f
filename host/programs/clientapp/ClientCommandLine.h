#pragma once

#include "host/programs/clientapp/ClientProgram.h"
#include "host/programs/clientapp/DesktopClient.h"

#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vantor {
namespace host {

// selvaran_client's command line, read and checked whole before any application object
// is made (the desktop client's needs a display; neither the help nor a command-line
// error does): what the program is to run and with which options, or the error to print
// and the exit status it ends with.
//
// Every option's value is checked here: its files exist and can be read (a file the
// program makes, such as the --in-process database or the --key-file key, may not exist
// yet but may not be a folder), no value is empty, --server is an https URL with a host,
// --lang a language the client carries. Console commands come with their whole numbers;
// an argument such as "-1" after a command is one of its arguments, not an option.
class ClientCommandLine
{
public:
    enum class Run {
        Error,   // errorText() to standard error, exit with exitStatus()
        Help,    // helpText() to standard output, exit with 0
        HelpAll, // showHelpAll() once the desktop client's application is made
        Desktop, // DesktopClient with desktopOptions()
        Console, // ClientProgram with consoleOptions(), running commands()
    };

    // arguments: the whole command line, the program's name first. The password is taken
    // from the environment, in the variable that --password-env names.
    explicit ClientCommandLine(QStringList const& arguments,
                               QProcessEnvironment const& environment = QProcessEnvironment::systemEnvironment());

    Run run() const { return run_; }
    // With Run::Error: what to write to standard error (each line ends with a newline)
    // and the exit status: 2 for a command-line error, 1 for a plug-in that cannot be
    // loaded.
    QString errorText() const { return errorText_; }
    int exitStatus() const { return exitStatus_; }

    // The options of the desktop and of the console client. Their plug-in path is empty
    // without --plugin: the program's default, next to it, known once the application
    // is made.
    DesktopClient::Options desktopOptions() const { return desktop_; }
    ClientProgram::Options consoleOptions() const { return console_; }
    QStringList commands() const { return commands_; }
    bool verbose() const { return verbose_; }

    // The command line for Qt's application: the arguments without --plugin and its
    // value, which Qt would take for one of its own options and load as a Qt plug-in.
    QStringList qtArguments() const { return qtArguments_; }

    // The help (--help); needs an application object, which names the program.
    QString helpText() const;
    // Prints the help with Qt's own options, those of the application made last (the
    // desktop client's), and ends the program with 0.
    void showHelpAll();

    // The languages --lang takes, those whose translations the client carries.
    static QStringList languages();

private:
    // Sets the error and answers false.
    bool refuse(QString const& text, int status = 2);
    bool read(QStringList const& arguments, QProcessEnvironment const& environment);
    // Each check answers false (with the error set) when the command line cannot run.
    bool checkValues();
    bool checkConsole(QProcessEnvironment const& environment);
    bool checkPlugin();

    QCommandLineParser parser_;
    // The program's name and the options with their values, without the commands.
    QStringList optionArguments_;
    Run run_ = Run::Error;
    QString errorText_;
    int exitStatus_ = 0;
    DesktopClient::Options desktop_;
    ClientProgram::Options console_;
    QStringList commands_;
    bool verbose_ = false;
    QStringList qtArguments_;
};

} // namespace host
} // namespace vantor
