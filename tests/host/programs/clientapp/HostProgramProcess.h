#pragma once

// The host program as a child process for the remote-road tests: started with its
// server on loopback, driven through its console, stopped with "quit".
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vantor {
namespace testing {

class HostProgramProcess
{
public:
    HostProgramProcess() { process_.setProcessChannelMode(QProcess::MergedChannels); }
    ~HostProgramProcess() { stop(); }
    HostProgramProcess(HostProgramProcess const&) = delete;
    HostProgramProcess& operator=(HostProgramProcess const&) = delete;

    // Starts the program and waits until it is ready and says where its server listens.
    bool start(QString const& program, QStringList const& arguments)
    {
        process_.start(program, arguments);
        if (!waitFor("host: ready"))
            return false;
        const int at = output_.indexOf("server listening on ");
        if (at < 0) {
            ADD_FAILURE() << "the host program named no server address: " << output_.toStdString();
            return false;
        }
        serverUrl_ = QString::fromUtf8(output_.mid(at + 20, output_.indexOf('\n', at) - at - 20)).trimmed();
        return true;
    }

    // Adds an administrator through the program's console and waits until it is ready.
    bool addAdministrator(QString const& name, QString const& password)
    {
        return command(QStringLiteral("admin %1 %2").arg(name, password),
                       QStringLiteral("administrator %1 ready").arg(name).toUtf8());
    }

    // Gives the program one console command and waits for the line it answers with.
    bool command(QString const& line, QByteArray const& answer)
    {
        process_.write(line.toUtf8() + '\n');
        return waitFor(answer);
    }

    // Reads the program's output until the line shows (at or after the offset from);
    // false (with its output as the failure) when the program ends or a minute passes
    // first.
    bool waitFor(QByteArray const& line, int from = 0)
    {
        QDeadlineTimer deadline(60000);
        while (output_.indexOf(line, from) < 0) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
                ADD_FAILURE() << "host program: " << output_.toStdString();
                return false;
            }
            process_.waitForReadyRead(200);
            output_ += process_.readAll();
        }
        return true;
    }

    // Takes in what the program has written (waiting for it at most the given time).
    void readMore(int waitMs)
    {
        process_.waitForReadyRead(waitMs);
        output_ += process_.readAll();
    }

    // Asks the program to quit; ends it when it has not within 20 s.
    void stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(20000))
            process_.kill();
    }

    QByteArray const& output() const { return output_; }
    QString const& serverUrl() const { return serverUrl_; }

private:
    QProcess process_;
    QByteArray output_;
    QString serverUrl_;
    bool stopped_ = false;
};

} // namespace testing
} // namespace vantor
