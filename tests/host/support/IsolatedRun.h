#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantor {
namespace testing {

// A program run without a display and without standard input, in an empty working
// folder, with HOME and the XDG folders inside an empty temporary folder: how it ended,
// what it printed and what it left in that folder. "home", "work" and the runtime folder
// "home/XDG_RUNTIME_DIR" are the test's: a session has its runtime folder (Qt's GUI
// start makes it when it is missing).
//
// RuntimeFolder::Missing runs it as in a session without one (no XDG_RUNTIME_DIR), with
// its temporary folder "tmp" (TMPDIR) inside that folder too, where Qt's GUI start would
// make one.
enum class RuntimeFolder { Given, Missing };

struct IsolatedRun {
    bool finished = false;
    bool normalExit = false;
    int exitCode = -1;
    QString out;
    QString err;
    QStringList made;
};

inline IsolatedRun runIsolated(QString const& program, QStringList const& arguments,
                               RuntimeFolder runtimeFolder = RuntimeFolder::Given)
{
    IsolatedRun run;
    QTemporaryDir root;
    const QString runtime = root.filePath(QStringLiteral("home/XDG_RUNTIME_DIR"));
    const bool given = runtimeFolder == RuntimeFolder::Given;
    if (!root.isValid() || !QDir(root.path()).mkpath("work") || !QDir(root.path()).mkpath("home") ||
        (given && (!QDir(root.path()).mkpath(runtime) ||
                   !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))) ||
        (!given && !QDir(root.path()).mkpath("tmp")))
        return run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto const& display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(display));
    env.insert(QStringLiteral("HOME"), root.filePath("home"));
    for (auto const& xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        if (given || QLatin1String(xdg) != QLatin1String("XDG_RUNTIME_DIR"))
            env.insert(QString::fromLatin1(xdg), root.filePath(QStringLiteral("home/") + QString::fromLatin1(xdg)));
    if (!given)
        env.insert(QStringLiteral("TMPDIR"), root.filePath("tmp"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root.filePath("work"));
    process.start(program, arguments);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.normalExit = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    for (QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        run.made << QDir(root.path()).relativeFilePath(it.next());
    run.made.sort();
    for (auto const& own : {"home", "home/XDG_RUNTIME_DIR", "work", "tmp"})
        run.made.removeOne(QString::fromLatin1(own));
    return run;
}

// Each help option of the program (such as "--help" and "--help-all"), run as above:
// it ends normally with 0, its standard output matches every pattern given for it, and it
// makes no file (it starts nothing).
inline void expectHelpStartsNothing(QString const& program, QList<QPair<QString, QStringList>> const& helps,
                                    RuntimeFolder runtimeFolder = RuntimeFolder::Given)
{
    for (auto const& help : helps) {
        const std::string option =
            help.first.toStdString() + (runtimeFolder == RuntimeFolder::Missing ? " without XDG_RUNTIME_DIR" : "");
        const IsolatedRun run = runIsolated(program, {help.first}, runtimeFolder);
        ASSERT_TRUE(run.finished) << option;
        EXPECT_TRUE(run.normalExit) << option << ": " << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << option << ": " << run.err.toStdString();
        for (auto const& pattern : help.second)
            EXPECT_TRUE(run.out.contains(QRegularExpression(pattern)))
                << option << " shows " << pattern.toStdString() << ": " << run.out.toStdString();
        EXPECT_EQ(run.made.join(' ').toStdString(), "") << option;
    }
}

} // namespace testing
} // namespace vantor
