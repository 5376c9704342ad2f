#include "tests/host/support/LogCapture.h"

#include <mutex>

namespace vantor {
namespace testing {

LogCapture* LogCapture::current_ = nullptr;

namespace {

// Guards LogCapture::current_ and every capture's lines. The handler holds it while it
// uses a capture, and the destructor while it hands over, so a thread that entered the
// handler before the hand-over either finishes with the capture before the destructor
// goes on, or finds it gone. The handler calls nothing under it that could log.
std::mutex captureMutex; // constant-initialised: usable by any thread at any time

} // namespace

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> lock(captureMutex);
    outer_ = current_;
    current_ = this;
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    std::lock_guard<std::mutex> lock(captureMutex);
    qInstallMessageHandler(previous_);
    current_ = outer_;
}

namespace {

// A line's prefix: the kind of message it was.
QString prefixOf(QtMsgType type)
{
    static const char* const kinds[] = {"debug", "warning", "critical", "fatal", "info"};
    return QString::fromLatin1(kinds[type]) + QStringLiteral(": ");
}

} // namespace

void LogCapture::handler(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    const QString line = prefixOf(type) + message;
    std::lock_guard<std::mutex> lock(captureMutex);
    if (current_)
        current_->lines_ << line;
}

QStringList LogCapture::lines() const
{
    // A list of its own rather than a shared copy of lines_, which the handler may be
    // growing in another thread while the caller detaches the copy.
    std::lock_guard<std::mutex> lock(captureMutex);
    QStringList copy;
    copy.reserve(lines_.size());
    for (auto const& line : lines_)
        copy << line;
    return copy;
}

int LogCapture::count(QString const& text) const
{
    std::lock_guard<std::mutex> lock(captureMutex);
    int n = 0;
    for (auto const& line : lines_)
        if (line.contains(text))
            ++n;
    return n;
}

int LogCapture::count(QString const& text, QtMsgType kind) const
{
    const QString prefix = prefixOf(kind);
    std::lock_guard<std::mutex> lock(captureMutex);
    int n = 0;
    for (auto const& line : lines_)
        if (line.startsWith(prefix) && line.midRef(prefix.size()).contains(text))
            ++n;
    return n;
}

} // namespace testing
} // namespace vantor
