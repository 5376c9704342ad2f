#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_GUESTTYPEUSERSRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a GuestType (first end) to a guest User (second end); a guest has one guest type.
class GuestTypeUsersRelation : public Relation
{
    VANTOR_RELATION_BODY(GuestTypeUsersRelation, GuestType, User, false, true, VANTOR_GUESTTYPEUSERSRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
