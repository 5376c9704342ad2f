#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vantor {
namespace testing {

// Collects the lines of Qt's message logger while it lives (one at a time; a nested one
// collects until it ends, then the outer one again). Any thread may log meanwhile: once
// the destructor has returned, no thread touches the capture any more.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    int count(QString const& text) const; // lines containing text
    int count(QString const& text, QtMsgType kind) const; // lines of that kind containing text

private:
    static void handler(QtMsgType type, QMessageLogContext const& context, QString const& message);
    static LogCapture* current_; // guarded by a process-wide mutex, as are lines_
    LogCapture* outer_;
    QtMessageHandler previous_;
    QStringList lines_;
};

} // namespace testing
} // namespace vantor
