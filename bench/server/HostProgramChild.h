#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace vantor {
namespace bench {

// The host program given by path as a child process, for the benchmarks that measure a
// build of it from outside: run on a database and password key in a folder of its own,
// its output written to a file there (a flooded host never waits on a full pipe), driven
// through its console and stopped with "quit".
class HostProgramChild
{
public:
    HostProgramChild();
    ~HostProgramChild();
    HostProgramChild(HostProgramChild const&) = delete;
    HostProgramChild& operator=(HostProgramChild const&) = delete;

    // Starts the program with --db and --key-file in its folder and the arguments, and
    // waits until it is ready; false with its output in *error when it is not.
    bool start(QString const& program, QStringList const& arguments, std::string* error);
    // Writes a line to its console.
    void say(QByteArray const& line);
    // Waits until its output holds the text; false (its output in *error) when the program
    // ends or a minute passes first.
    bool waitFor(QByteArray const& text, std::string* error);
    // Adds an administrator through the console and waits until it is ready.
    bool addAdministrator(QString const& name, QString const& password, std::string* error);
    // The rest of the last output line that holds the text (empty without one).
    QString after(QByteArray const& text) const;
    // The port of its server ("server listening on …"); 0 when it named none.
    int serverPort() const;
    // Everything it has written.
    QByteArray output() const;

    qint64 pid() const;
    // A figure of /proc/<pid>/status in KiB ("VmHWM", "VmRSS"); -1 when unknown.
    long long statusKiB(const char* name) const;
    // Sets its peak resident memory to what is resident now.
    bool resetPeak() const;
    // A path in its folder (for files it is to read, such as certificates).
    QString filePath(QString const& name) const;

    // Asks it to quit; ends it when it has not within 20 s.
    void stop();

private:
    QTemporaryDir dir_;
    QProcess process_;
};

} // namespace bench
} // namespace vantor
