#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_CARDTYPECARDSRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a CardType (first end) to a Card of that type (second end); a card has one type.
class CardTypeCardsRelation : public Relation
{
    VANTOR_RELATION_BODY(CardTypeCardsRelation, CardType, Card, false, true, VANTOR_CARDTYPECARDSRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
