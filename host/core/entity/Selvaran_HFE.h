#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/Selvaran_HFEDoorsRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_SELVARAN_HFE_FIELDS(F) \
    F(BaseURL, QString) \
    F(SerialNumber, QString) \
    F(LastReceivedEventId, int) \
    F(LastReceivedUserId, int)

namespace vantor {
namespace db {

class Door;

// One HFE: base URL, serial number, and its positions in the event log and the user list.
class Selvaran_HFE : public Entity
{
    VANTOR_ENTITY_BODY(Selvaran_HFE, VANTOR_SELVARAN_HFE_FIELDS)

    template <bool WithRelation = false>
    auto getDoors(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<Door, Selvaran_HFEDoorsRelation, WithRelation>(true, method);
    }

    // Removes every door from this HFE.
    void clearDoors();
    // Links a door to this HFE when saved (a door has one HFE).
    void addDoor(std::shared_ptr<Door> door, Selvaran_HFEDoorsRelation const& relation = Selvaran_HFEDoorsRelation());
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
