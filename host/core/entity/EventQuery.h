#pragma once

#include "host/core/entity/QueryTypes.h"

#include <QList>
#include <QVariant>

#include <memory>
#include <tuple>

namespace vantor {
namespace common {
class IEntityService;
}

namespace db {

// Reads of the event log by position.
class EventQuery
{
public:
    // id, code, description, user id, time (QDateTime), reader id, door id, card id,
    // card number. A column the row has no value for is an invalid QVariant.
    using getProjectionForEventFromIdWithLimitRow =
        std::tuple<QVariant, QVariant, QVariant, QVariant, QVariant, QVariant, QVariant, QVariant, QVariant>;

    explicit EventQuery(std::shared_ptr<common::IEntityService> entityService);

    // At most limit events with an id of from or more, lowest ids first. Reads through
    // the id index: the cost does not depend on how far into the log from is.
    QList<getProjectionForEventFromIdWithLimitRow> getProjectionForEventFromIdWithLimit(common::Integer from,
                                                                                       common::Limit limit);
    // The highest event id; 0 for an empty log.
    int maxId();

private:
    std::shared_ptr<common::IEntityService> entityService_;
};

} // namespace db
} // namespace vantor
