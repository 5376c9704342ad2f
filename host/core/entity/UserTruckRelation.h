#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_USERTRUCKRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a User (first end) to the user's vehicle (second end); one vehicle per user.
class UserTruckRelation : public Relation
{
    VANTOR_RELATION_BODY(UserTruckRelation, User, Truck_Truck, true, true, VANTOR_USERTRUCKRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
