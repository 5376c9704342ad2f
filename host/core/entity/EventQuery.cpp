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
    static const QVariant none;
    for (auto const& row : rows) {
        // Cells are read in place; each one is converted once and moved into its row.
        auto at = [&row](int i) -> QVariant const& { return i < row.size() ? row.at(i) : none; };
        auto integer = [&at](int i) { QVariant const& v = at(i); return v.isNull() ? QVariant() : QVariant(v.toInt()); };
        auto plain = [&at](int i) { QVariant const& v = at(i); return v.isNull() ? QVariant() : v; };
        result.append(getProjectionForEventFromIdWithLimitRow());
        auto& out = result.last();
        std::get<0>(out) = QVariant(at(0).toInt());
        std::get<1>(out) = integer(1);
        std::get<2>(out) = plain(2);
        std::get<3>(out) = integer(3);
        if (!at(4).isNull())
            std::get<4>(out) = QVariant(storedTime(at(4).toString()));
        std::get<5>(out) = integer(5);
        std::get<6>(out) = integer(6);
        std::get<7>(out) = integer(7);
        std::get<8>(out) = plain(8);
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
