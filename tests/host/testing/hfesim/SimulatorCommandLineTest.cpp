/*
 * Checks SimulatorCommandLine::read alone, with no process, server or file access. Every refused
 * line must give the Error outcome, exit status 2 and exactly the expected message.
 */
#include "host/testing/hfesim/SimulatorCommandLine.h"

#include <gtest/gtest.h>

using vantor::hfesim::SimulatorCommandLine;

// Each bad command line, read without starting anything (the files named need not
// exist): what is wrong, and the exit status 2 of a command-line error.
TEST(SimulatorCommandLine, RefusesBadCommandLinesWithExitStatusTwo)
{
    const QStringList tls{"--cert", "server.crt", "--key", "server.key"};
    // noCa meets both the TLS and the client-certificate requirements, so each case built on it
    // fails only because of the option it adds.
    const QStringList noCa = tls + QStringList{"--no-client-cert"};
    // Boundaries: a non-number, 70000 and -1 for the port; 99 and 600 just outside 100 to 599 for
    // the status; "soon" and -1 for the idle time-out. An empty --cert counts as missing, and
    // everything after "--" is taken as a positional argument.
    const QList<QPair<QStringList, QString>> cases{
        {noCa + QStringList{"--port", "abc"}, "the port must be a number from 0 to 65535"},
        {noCa + QStringList{"--port", "70000"}, "the port must be a number from 0 to 65535"},
        {noCa + QStringList{"--port", "-1"}, "the port must be a number from 0 to 65535"},
        {noCa + QStringList{"--mode", "slow"}, "unknown mode slow"},
        {noCa + QStringList{"--mode", "error", "--status", "99"}, "the status must be between 100 and 599"},
        {noCa + QStringList{"--status", "600"}, "the status must be between 100 and 599"},
        {noCa + QStringList{"--idle-timeout", "soon"}, "the idle time-out must be 0 or more milliseconds (0: never)"},
        {noCa + QStringList{"--idle-timeout", "-1"}, "the idle time-out must be 0 or more milliseconds (0: never)"},
        {noCa + QStringList{"--colour"}, "Unknown option 'colour'."},
        {noCa + QStringList{"--port"}, "Missing value after '--port'."},
        {{"--port", "0", "--plain", "extra"}, "unexpected argument extra"},
        {noCa + QStringList{"server.crt"}, "unexpected argument server.crt"},
        {{"--plain", "--", "--port"}, "unexpected argument --port"},
        {{"--key", "server.key", "--no-client-cert"}, "--cert and --key are required (or --plain)"},
        {{"--cert", "", "--key", "server.key", "--no-client-cert"}, "--cert and --key are required (or --plain)"},
        {tls, "--ca is required (or --no-client-cert or --plain)"},
    };
    for (auto const& c : cases) {
        const std::string line = c.first.join(' ').toStdString();
        SimulatorCommandLine commandLine;
        // read expects the whole argument list, so the program name is put in front, as it would
        // be in argv.
        const auto reading = commandLine.read(QStringList{"hfesim"} + c.first);
        EXPECT_EQ(reading.outcome, SimulatorCommandLine::Reading::Outcome::Error) << line;
        EXPECT_EQ(reading.exitStatus, 2) << line;
        EXPECT_EQ(reading.error.toStdString(), c.second.toStdString()) << line;
    }
}
