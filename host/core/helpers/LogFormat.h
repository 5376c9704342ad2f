#pragma once

#include <QDateTime>
#include <QString>

namespace vantor {
namespace host {

// How the host's programs write their log lines (standard error).
//
// By default each line carries the time (ISO 8601 with milliseconds and the offset
// from UTC), the level and the category: "2026-03-05T08:15:30.250+01:00 warning
// default: …". QT_MESSAGE_PATTERN replaces the whole format. Debug lines are off
// unless verbose, or unless QT_LOGGING_RULES (or QT_LOGGING_CONF) says otherwise.
class LogFormat
{
public:
    static void install(bool verbose);

    // The message pattern after the time stamp.
    static QString pattern();
    // A date-time as ISO 8601 with milliseconds and its offset from UTC ("Z" for UTC).
    static QString isoWithOffset(QDateTime const& time);
};

} // namespace host
} // namespace vantor
