/*
 * Runs the host program through a QProcess in a temporary folder, with standard output and error
 * merged into host.log there. All results come from that file: waitFor rereads the whole log every
 * 20 ms, and start, after and serverPort build on it. Lines reach the program's console through
 * say, and stop sends "quit".
 */
#include "bench/server/HostProgramChild.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vantor {
namespace bench {

HostProgramChild::HostProgramChild()
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // dir_ is declared before process_, so the folder exists when its path is used here and is
    // removed only after process_ is destroyed.
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("host.log")));
}

HostProgramChild::~HostProgramChild()
{
    stop();
}

bool HostProgramChild::start(QString const& program, QStringList const& arguments, std::string* error)
{
    process_.start(program, QStringList{QStringLiteral("--db"), dir_.filePath(QStringLiteral("host.sqlite")),
                                        QStringLiteral("--key-file"), dir_.filePath(QStringLiteral("password.key"))} +
                                arguments);
    if (!process_.waitForStarted(20000)) {
        *error = "the host program did not start: " + process_.errorString().toStdString();
        return false;
    }
    return waitFor("host: ready", error);
}

void HostProgramChild::say(QByteArray const& line)
{
    process_.write(line + '\n');
    process_.waitForBytesWritten(5000);
}

bool HostProgramChild::waitFor(QByteArray const& text, std::string* error)
{
    QDeadlineTimer deadline(60000);
    for (;;) {
        const QByteArray written = output();
        // The text is checked before the process state, so a line written just before the program
        // ended still counts; since the whole log is searched, text written earlier also matches.
        if (written.contains(text))
            return true;
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            *error = "host program: " + written.toStdString();
            return false;
        }
        QThread::msleep(20);
    }
}

bool HostProgramChild::addAdministrator(QString const& name, QString const& password, std::string* error)
{
    say(QStringLiteral("admin %1 %2").arg(name, password).toUtf8());
    return waitFor(QStringLiteral("administrator %1 ready").arg(name).toUtf8(), error);
}

QString HostProgramChild::after(QByteArray const& text) const
{
    const QByteArray written = output();
    const int at = written.lastIndexOf(text);
    if (at < 0)
        return QString();
    const int end = written.indexOf('\n', at);
    return QString::fromUtf8(written.mid(at + text.size(), end < 0 ? -1 : end - at - text.size())).trimmed();
}

int HostProgramChild::serverPort() const
{
    const QString url = after("server listening on ");
    // Without a match the text is empty and toInt gives 0.
    return url.mid(url.lastIndexOf(QLatin1Char(':')) + 1).toInt();
}

QByteArray HostProgramChild::output() const
{
    QFile log(dir_.filePath(QStringLiteral("host.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

qint64 HostProgramChild::pid() const
{
    return process_.processId();
}

long long HostProgramChild::statusKiB(const char* name) const
{
    std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
    const std::size_t size = std::strlen(name);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, size, name) == 0 && line.size() > size && line[size] == ':')
            return std::atoll(line.c_str() + size + 1);
    return -1;
}

bool HostProgramChild::resetPeak() const
{
    std::ofstream refs("/proc/" + std::to_string(pid()) + "/clear_refs");
    refs << "5\n";
    refs.flush();
    return static_cast<bool>(refs);
}

QString HostProgramChild::filePath(QString const& name) const
{
    return dir_.filePath(name);
}

void HostProgramChild::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.write("quit\n");
    // Closing the write channel also gives the program end of input on its console.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(20000))
        process_.kill();
}

} // namespace bench
} // namespace vantor
