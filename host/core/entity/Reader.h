#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/DoorReaderRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_READER_FIELDS(F) \
    F(Name, QString)

namespace vantor {
namespace db {

class Door;

// A card reader, mounted on one door (DoorReaderRelation, with its direction).
class Reader : public Entity
{
    VANTOR_ENTITY_BODY(Reader, VANTOR_READER_FIELDS)

    // The reader's door; with the flag true the door and the door-reader relation.
    template <bool WithRelation = false>
    auto getDoor(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<Door, DoorReaderRelation, WithRelation>(false, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
