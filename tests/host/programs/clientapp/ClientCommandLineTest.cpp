// selvaran_client's command line read whole before anything starts: the command lines
// it refuses (with the message and the exit status), and what it hands the desktop and
// the console client. The program itself, without a display, is ConsoleClientTest's.
#include "host/programs/clientapp/ClientCommandLine.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using vantor::host::ClientCommandLine;

QProcessEnvironment withPassword()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SELVARAN_PASSWORD"), QStringLiteral("not-used"));
    return environment;
}

ClientCommandLine read(QStringList const& arguments, QProcessEnvironment const& environment = withPassword())
{
    return ClientCommandLine(QStringList{QStringLiteral("selvaran_client")} + arguments, environment);
}

struct Refused {
    QStringList arguments;
    int status;
    QString message;
};

void expectRefused(QList<Refused> const& cases)
{
    for (auto const& c : cases) {
        const std::string row = c.arguments.join(' ').toStdString();
        const ClientCommandLine commandLine = read(c.arguments);
        EXPECT_EQ(commandLine.run(), ClientCommandLine::Run::Error) << row;
        EXPECT_EQ(commandLine.exitStatus(), c.status) << row;
        EXPECT_TRUE(commandLine.errorText().startsWith("selvaran_client: " + c.message))
            << row << ": " << commandLine.errorText().toStdString();
    }
}

class ClientCommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("-----BEGIN CERTIFICATE-----\n");
        made.close();
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("some-file"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    const QStringList login{"--server", "https://127.0.0.1:1", "--user", "admin"};
};

// The console client's command line, checked before the log-in: each refusal names the
// option or the command and ends the program with 2; a plug-in that cannot be loaded
// with 1.
TEST_F(ClientCommandLineTest, RefusesBadConsoleCommandLines)
{
    const QList<Refused> cases{
        {login + QStringList{"health-check"}, 2, "health-check needs ID, a whole number of 0 or more (usage"},
        {login + QStringList{"health-check", "abc"}, 2, "health-check needs ID, a whole number of 0 or more, not abc"},
        // Arguments that start with '-' are the command's, not options.
        {login + QStringList{"health-check", "-1"}, 2, "health-check needs ID, a whole number of 0 or more, not -1"},
        {login + QStringList{"cancel-health-check", "1", "-5"}, 2, "cancel-health-check needs MS, a whole number of 0 or more, not -5"},
        {login + QStringList{"cancel-health-check", "1"}, 2, "cancel-health-check needs MS"},
        {login + QStringList{"watch", "soon"}, 2, "watch needs SECONDS"},
        {login + QStringList{"get-config", "frobnicate"}, 2, "unknown command frobnicate"},
        {login + QStringList{"get-config", "--", "--verbose"}, 2, "unknown command --verbose"},
        {login + QStringList{"--company", "acme", "get-config"}, 2, "--company acme: needs a company's id, or -1 for every company"},
        {login + QStringList{"--company", "-2", "get-config"}, 2, "--company -2: needs a company's id"},
        {login + QStringList{"--company", "2147483648", "get-config"}, 2, "--company 2147483648: needs a company's id"},
        {login + QStringList{"--ca", dir.path(), "get-config"}, 2, "--ca " + dir.path() + ": no such readable file"},
        {login + QStringList{"--ca", missing, "get-config"}, 2, "--ca " + missing + ": no such readable file"},
        {login + QStringList{"--ca=", "get-config"}, 2, "--ca needs a file name"},
        {login + QStringList{"--in-process", file, "get-config"}, 2, "--in-process is for the desktop client only"},
        {login + QStringList{"--seed", "get-config"}, 2, "--seed is for the desktop client only"},
        {login + QStringList{"--lang", "hu", "get-config"}, 2, "--lang is for the desktop client only"},
        {login + QStringList{"--screenshot", file, "get-config"}, 2, "--screenshot is for the desktop client only"},
        {login + QStringList{"--key-file", file, "get-config"}, 2, "--key-file is for the desktop client only"},
        // Only an https URL with a host names the server.
        {QStringList{"--user", "admin", "--server=", "get-config"}, 2, "--server needs an https URL with a host"},
        {QStringList{"--user", "admin", "--server", "http://127.0.0.1:8443", "get-config"}, 2,
         "--server http://127.0.0.1:8443: needs an https URL with a host"},
        {QStringList{"--user", "admin", "--server", "ftp://host", "get-config"}, 2, "--server ftp://host: needs an https URL"},
        {QStringList{"--user", "admin", "--server", "https://", "get-config"}, 2, "--server https://: needs an https URL"},
        {QStringList{"--user", "admin", "--server", "127.0.0.1:8443", "get-config"}, 2,
         "--server 127.0.0.1:8443: needs an https URL"},
        {QStringList{"--server", "https://127.0.0.1:1", "get-config"}, 2, "give --user and the password in $SELVARAN_PASSWORD"},
        {login + QStringList{"--password-env=", "get-config"}, 2, "--password-env needs the name of an environment variable"},
        {login + QStringList{"--plugin=", "get-config"}, 2, "--plugin needs a file name"},
        {login + QStringList{"--plugin", missing, "get-config"}, 1, "cannot load the plug-in: " + missing + ": no such file"},
        {login + QStringList{"--plugin", dir.path(), "get-config"}, 1,
         "cannot load the plug-in: " + dir.path() + ": not a readable file"},
        {login + QStringList{"--no-such-option", "sync"}, 2, "Unknown option 'no-such-option'"},
    };
    expectRefused(cases);

    // A password variable that is not set is no password.
    const ClientCommandLine unset = read(login + QStringList{"get-config"}, QProcessEnvironment());
    EXPECT_EQ(unset.run(), ClientCommandLine::Run::Error);
    EXPECT_TRUE(unset.errorText().contains("give --user and the password in $SELVARAN_PASSWORD"));
}

// The desktop client's command line (no commands): every file and value is checked
// before its application, which needs a display, is made. The same option is refused in
// the same words as on the console road.
TEST_F(ClientCommandLineTest, RefusesBadDesktopCommandLines)
{
    const QList<Refused> cases{
        {{"--company", "abc"}, 2, "--company abc: needs a company's id, or -1 for every company"},
        {{"--seed"}, 2, "--seed fills an in-process database"},
        {{"--ca", missing}, 2, "--ca " + missing + ": no such readable file"},
        {{"--ca", dir.path()}, 2, "--ca " + dir.path() + ": no such readable file"},
        {{"--ca="}, 2, "--ca needs a file name"},
        {{"--server="}, 2, "--server needs an https URL with a host"},
        {{"--server", "http://127.0.0.1:8443"}, 2, "--server http://127.0.0.1:8443: needs an https URL with a host"},
        {{"--in-process="}, 2, "--in-process needs a file name"},
        {{"--in-process", dir.path()}, 2, "--in-process " + dir.path() + ": is a folder, not a file"},
        {{"--in-process", pipe}, 2, "--in-process " + pipe + ": not a regular file"},
        {{"--in-process", "/dev/null"}, 2, "--in-process /dev/null: not a regular file"},
        {{"--in-process", file, "--key-file="}, 2, "--key-file needs a file name"},
        {{"--in-process", file, "--key-file", dir.path()}, 2, "--key-file " + dir.path() + ": is a folder, not a file"},
        {{"--screenshot="}, 2, "--screenshot needs a file name"},
        {{"--screenshot", dir.path()}, 2, "--screenshot " + dir.path() + ": is a folder, not a file"},
        {{"--lang", "xx"}, 2, "--lang xx: unknown language (known: hu)"},
        {{"--lang", "de"}, 2, "--lang de: unknown language (known: hu)"},
        {{"--lang="}, 2, "--lang needs a language (known: hu)"},
        {{"--user="}, 2, "--user needs the administrator's user name"},
        {{"--plugin="}, 2, "--plugin needs a file name"},
        {{"--plugin", missing}, 1, "cannot load the plug-in: " + missing + ": no such file"},
        {{"--plugin", dir.path()}, 1, "cannot load the plug-in: " + dir.path() + ": not a readable file"},
        // A command-line error is told before a plug-in that cannot be loaded.
        {{"--plugin", missing, "--lang", "xx"}, 2, "--lang xx: unknown language"},
    };
    expectRefused(cases);
}

// What the desktop client gets: its options, and for Qt's application the command line
// without --plugin (Qt would take it for one of its own and load our plug-in as a Qt
// one). A database and a key file that do not exist yet are made by the client.
TEST_F(ClientCommandLineTest, HandsTheDesktopClientItsOptions)
{
    const QString database = dir.filePath(QStringLiteral("client.sqlite"));
    const QString key = dir.filePath(QStringLiteral("password.key"));
    const ClientCommandLine commandLine =
        read({"--in-process", database, "--seed", "--user", "admin", "--plugin", file, "--company", "3", "--lang",
              "hu_HU", "--key-file", key, "--screenshot", dir.filePath("window.png"), "--plugin=" + file, "--verbose"});
    ASSERT_EQ(commandLine.run(), ClientCommandLine::Run::Desktop) << commandLine.errorText().toStdString();
    const auto options = commandLine.desktopOptions();
    EXPECT_TRUE(options.inProcess);
    EXPECT_EQ(options.databasePath, database);
    EXPECT_TRUE(options.seed);
    EXPECT_EQ(options.userName, QStringLiteral("admin"));
    EXPECT_EQ(options.password, QStringLiteral("not-used"));
    EXPECT_EQ(options.pluginPath, file);
    EXPECT_EQ(options.companyId, 3);
    EXPECT_EQ(options.language, QStringLiteral("hu_HU"));
    EXPECT_EQ(options.keyFilePath, key);
    EXPECT_EQ(options.screenshotPath, dir.filePath("window.png"));
    EXPECT_TRUE(commandLine.verbose());
    EXPECT_EQ(commandLine.qtArguments(),
              (QStringList{"selvaran_client", "--in-process", database, "--seed", "--user", "admin", "--company", "3",
                           "--lang", "hu_HU", "--key-file", key, "--screenshot", dir.filePath("window.png"),
                           "--verbose"}));
}

// The console client's commands keep their arguments, also those that look like
// options; options may follow the commands.
TEST_F(ClientCommandLineTest, HandsTheConsoleClientItsCommands)
{
    const ClientCommandLine commandLine = read({"--user", "admin", "--company", "-1", "cancel-health-check", "1", "0",
                                               "get-config", "--verbose", "--ca", file});
    ASSERT_EQ(commandLine.run(), ClientCommandLine::Run::Console) << commandLine.errorText().toStdString();
    EXPECT_EQ(commandLine.commands(), (QStringList{"cancel-health-check", "1", "0", "get-config"}));
    const auto options = commandLine.consoleOptions();
    EXPECT_EQ(options.serverUrl, QStringLiteral("https://127.0.0.1:8443"));
    EXPECT_EQ(options.caCertificateFile, file);
    EXPECT_EQ(options.companyId, -1);
    EXPECT_TRUE(options.pluginPath.isEmpty()) << "the default, next to the program";
    EXPECT_TRUE(commandLine.verbose());
}

} // namespace
