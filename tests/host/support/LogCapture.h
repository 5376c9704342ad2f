#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace vantor {
namespace testing {

// Collects the lines of Qt's message logger while it lives (one at a time).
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
    static LogCapture* current_;
    QtMessageHandler previous_;
    mutable std::mutex mutex_;
    QStringList lines_;
};

} // namespace testing
} // namespace vantor
