/*
 * Collects Qt log messages for tests by installing a message handler that adds each message to the
 * current capture, prefixed with its level. The destructor puts the previous handler back. count
 * returns how many captured lines contain a substring.
 */
#include "tests/backend/support/LogCapture.h"

namespace vantor {
namespace testing {

// Only one capture receives messages at a time; the destructor resets this to null.
LogCapture* LogCapture::current_ = nullptr;

LogCapture::LogCapture()
{
    current_ = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    current_ = nullptr;
}

void LogCapture::handler(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    if (LogCapture* capture = current_) {
        // Indexed by QtMsgType: debug 0, warning 1, critical 2, fatal 3, info 4.
        static const char* const kinds[] = {"debug", "warning", "critical", "fatal", "info"};
        // The mutex is taken because messages may come from worker threads.
        std::lock_guard<std::mutex> lock(capture->mutex_);
        capture->lines_ << QString::fromLatin1(kinds[type]) + QStringLiteral(": ") + message;
    }
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

int LogCapture::count(QString const& text) const
{
    int n = 0;
    // lines() returns a copy taken under the lock, so counting runs without holding the mutex.
    for (auto const& line : lines())
        if (line.contains(text))
            ++n;
    return n;
}

} // namespace testing
} // namespace vantor
