#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_ACCESSGROUPUSERSRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a AccessGroup (first end) to a User (second end).
class AccessGroupUsersRelation : public Relation
{
    VANTOR_RELATION_BODY(AccessGroupUsersRelation, AccessGroup, User, false, true, VANTOR_ACCESSGROUPUSERSRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
