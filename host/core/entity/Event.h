#pragma once

#include "host/core/entity/Entity.h"

#include <QDateTime>
#include <QString>

#define VANTOR_EVENT_FIELDS(F) \
    F(Code, int) \
    F(Description, QString) \
    F(UserId, int) \
    F(Time, QDateTime) \
    F(ReaderId, int) \
    F(DoorId, int) \
    F(CardId, int) \
    F(CardNumber, QString)

namespace vantor {
namespace db {

// One row of the event log. Code is the event code; a card read names the user, the reader and its time.
class Event : public Entity
{
    VANTOR_ENTITY_BODY(Event, VANTOR_EVENT_FIELDS)
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
