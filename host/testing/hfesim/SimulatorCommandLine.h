#pragma once

#include "host/testing/hfesim/HfeSimulator.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace vantor {
namespace hfesim {

// hfesim's command line: its options, and the reading of the arguments into the
// simulator's options, or into the error to print and the exit status. Reading
// starts nothing and opens no file: whether the files are usable is the start's
// question (HfeSimulator::start()).
class SimulatorCommandLine
{
public:
    // The exit status of a command-line error, as the host's programs have it.
    static constexpr int usageErrorStatus = 2;

    struct Reading {
        enum class Outcome {
            Start, // options: the simulator to start
            Help,  // --help or --help-all: showHelp()
            Error, // error and exitStatus
        };
        Outcome outcome = Outcome::Error;
        HfeSimulator::Options options;
        QString error; // what is wrong, without the program's name
        int exitStatus = 0;
    };

    SimulatorCommandLine();

    // Reads the arguments, the program's name first (QCoreApplication::arguments()).
    Reading read(QStringList const& arguments);

    // Prints the help asked for (--help-all: with Qt's own options) and exits with 0.
    [[noreturn]] void showHelp(QCoreApplication const& application);

private:
    QCommandLineParser parser_;
};

} // namespace hfesim
} // namespace vantor
