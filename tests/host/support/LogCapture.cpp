#include "tests/host/support/LogCapture.h"

namespace vantor {
namespace testing {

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
    if (LogCapture* capture = current_) {
        std::lock_guard<std::mutex> lock(capture->mutex_);
        capture->lines_ << prefixOf(type) + message;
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
    for (auto const& line : lines())
        if (line.contains(text))
            ++n;
    return n;
}

int LogCapture::count(QString const& text, QtMsgType kind) const
{
    const QString prefix = prefixOf(kind);
    int n = 0;
    for (auto const& line : lines())
        if (line.startsWith(prefix) && line.midRef(prefix.size()).contains(text))
            ++n;
    return n;
}

} // namespace testing
} // namespace vantor
