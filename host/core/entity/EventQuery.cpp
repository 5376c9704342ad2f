#include "host/core/entity/EventQuery.h"

#include "host/core/services/IEntityService.h"

#include <QDateTime>

#include <stdexcept>

namespace vantor {
namespace db {

namespace {

// Reads value from digits characters at text[at]; false when one is not a digit.
bool readDigits(QChar const* text, int at, int digits, int& value)
{
    value = 0;
    for (int i = at; i < at + digits; ++i) {
        const ushort c = text[i].unicode();
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// An event's stored time as QDateTime::fromString(text, Qt::ISODateWithMs) reads it.
// The form events are stored in, "yyyy-MM-ddThh:mm:ss.zzz" (a local time), is read
// directly: the general parser costs more than the rest of the row.
QDateTime storedTime(QString const& text)
{
    if (text.size() == 23) {
        QChar const* c = text.constData();
        int year, month, day, hour, minute, second, msec;
        if (c[4] == '-' && c[7] == '-' && c[10] == 'T' && c[13] == ':' && c[16] == ':' && c[19] == '.' &&
            readDigits(c, 0, 4, year) && readDigits(c, 5, 2, month) && readDigits(c, 8, 2, day) &&
            readDigits(c, 11, 2, hour) && readDigits(c, 14, 2, minute) && readDigits(c, 17, 2, second) &&
            readDigits(c, 20, 3, msec)) {
            const QDate date(year, month, day);
            const QTime time(hour, minute, second, msec);
            if (date.isValid() && time.isValid())
                return QDateTime(date, time, Qt::LocalTime);
        }
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace

EventQuery::EventQuery(std::shared_ptr<common::IEntityService> entityService) : entityService_(std::move(entityService))
{
    if (!entityService_)
        throw std::invalid_argument("EventQuery needs an entity service.");
}

QList<EventQuery::getProjectionForEventFromIdWithLimitRow> EventQuery::getProjectionForEventFromIdWithLimit(
    common::Integer from, common::Limit limit)
{
    QList<getProjectionForEventFromIdWithLimitRow> result;
    if (limit.value <= 0)
        return result;
    const auto rows = entityService_->selectRows(
        QStringLiteral("SELECT id, \"Code\", \"Description\", \"UserId\", \"Time\", \"ReaderId\", \"DoorId\", "
                       "\"CardId\", \"CardNumber\" FROM \"Event\" WHERE id >= ? ORDER BY id LIMIT ?"),
        {from.value, limit.value});
    result.reserve(rows.size());
    auto cell = [](QVariant const& v) { return v.isNull() ? QVariant() : v; };
    for (auto const& row : rows) {
        const QVariant time = row.value(4).isNull()
                                  ? QVariant()
                                  : QVariant(storedTime(row.value(4).toString()));
        result << getProjectionForEventFromIdWithLimitRow(
            QVariant(row.value(0).toInt()), cell(row.value(1)).isValid() ? QVariant(row.value(1).toInt()) : QVariant(),
            cell(row.value(2)), cell(row.value(3)).isValid() ? QVariant(row.value(3).toInt()) : QVariant(), time,
            cell(row.value(5)).isValid() ? QVariant(row.value(5).toInt()) : QVariant(),
            cell(row.value(6)).isValid() ? QVariant(row.value(6).toInt()) : QVariant(),
            cell(row.value(7)).isValid() ? QVariant(row.value(7).toInt()) : QVariant(), cell(row.value(8)));
    }
    return result;
}

int EventQuery::maxId()
{
    const auto rows = entityService_->selectRows(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM \"Event\""));
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

} // namespace db
} // namespace vantor
