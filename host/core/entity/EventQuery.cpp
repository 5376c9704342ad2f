#include "host/core/entity/EventQuery.h"

#include "host/core/services/IEntityService.h"

#include <QDateTime>

#include <stdexcept>

namespace vantor {
namespace db {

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
                                  : QVariant(QDateTime::fromString(row.value(4).toString(), Qt::ISODateWithMs));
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
