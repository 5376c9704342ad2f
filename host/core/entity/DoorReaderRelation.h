#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_DOORREADERRELATION_FIELDS(F) \
    F(Direction, int)

namespace vantor {
namespace db {

// Links a Door (first end) to a Reader (second end).
class DoorReaderRelation : public Relation
{
    VANTOR_RELATION_BODY(DoorReaderRelation, Door, Reader, false, true, VANTOR_DOORREADERRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
