/*
 * Reads and writes the time-of-day text of column values: toTime parses a clock time with an
 * optional zone and shifts it to UTC, and fromTime writes a UTC time in a form toTime reads back
 * unchanged.
 */
#include "host/core/dbtypes/ComplexTypeBase.h"

#include <QRegularExpression>

namespace vantor {
namespace db {

namespace {
constexpr int millisecondsPerDay = 24 * 60 * 60 * 1000;
}

QTime ComplexTypeBase::toTime(QString const& text)
{
    static QRegularExpression const pattern(QStringLiteral(
        "^(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?(Z|([+-])(\\d{2}):(\\d{2}))?$"));
    QRegularExpressionMatch const match = pattern.match(text);
    if (!match.hasMatch())
        return QTime();

    int const hours = match.captured(1).toInt();
    int const minutes = match.captured(2).toInt();
    int const seconds = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    QString fraction = match.captured(4);
    // A short fraction is padded on the right, so ".5" gives 500 ms and ".05" gives 50 ms.
    int const milliseconds = fraction.isEmpty() ? 0 : fraction.leftJustified(3, QLatin1Char('0')).toInt();
    QTime const local(hours, minutes, seconds, milliseconds);
    // The pattern accepts any two digits, so "25:00" or "12:60" reach this check and are rejected.
    if (!local.isValid())
        return QTime();

    int offsetMs = 0;
    if (!match.captured(6).isEmpty()) {
        int const offsetHours = match.captured(7).toInt();
        int const offsetMinutes = match.captured(8).toInt();
        if (offsetHours > 23 || offsetMinutes > 59)
            return QTime();
        offsetMs = (offsetHours * 60 + offsetMinutes) * 60 * 1000;
        if (match.captured(6) == QLatin1String("-"))
            offsetMs = -offsetMs;
    }

    // The same instant in UTC, wrapped into one day.
    int utcMs = (local.msecsSinceStartOfDay() - offsetMs) % millisecondsPerDay;
    // E.g. "01:30+02:00": 5400000 - 7200000 = -1800000, which % keeps negative; adding a day gives
    // 84600000 ms, that is 23:30 UTC.
    if (utcMs < 0)
        utcMs += millisecondsPerDay;
    return QTime::fromMSecsSinceStartOfDay(utcMs);
}

QString ComplexTypeBase::fromTime(QTime const& time)
{
    if (!time.isValid())
        return QString(QLatin1String(""));
    QString const format = time.msec() == 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm:ss.zzz");
    return time.toString(format) + QStringLiteral("+00:00");
}

} // namespace db
} // namespace vantor
