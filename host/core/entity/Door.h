#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/Selvaran_HFEDoorsRelation.h"
#include "host/core/entity/DoorReaderRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_DOOR_FIELDS(F) \
    F(Name, QString) \
    F(Kind, int) \
    F(ExternalId, QString)

namespace vantor {
namespace db {

class Selvaran_HFE;
class Reader;

// A door. Kind 3 (TurnstileKind) is a turnstile gate; ExternalId is its serial number for the HFEs.
class Door : public Entity
{
    VANTOR_ENTITY_BODY(Door, VANTOR_DOOR_FIELDS)

    static constexpr int TurnstileKind = 3;

    // The HFE that serves the door (a door has at most one).
    template <bool WithRelation = false>
    auto getSelvaran_HFE(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<Selvaran_HFE, Selvaran_HFEDoorsRelation, WithRelation>(false, method);
    }

    template <bool WithRelation = false>
    auto getReaders(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<Reader, DoorReaderRelation, WithRelation>(true, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
