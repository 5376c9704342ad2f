#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_USERCARDRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a User (first end) to one of the user's Cards (second end); a card has one owner.
class UserCardRelation : public Relation
{
    VANTOR_RELATION_BODY(UserCardRelation, User, Card, false, true, VANTOR_USERCARDRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
