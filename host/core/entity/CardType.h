#pragma once

#include "host/core/db/DatabaseEnums.h"
#include "host/core/entity/Entity.h"
#include "host/core/entity/CardTypeCardsRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_CARDTYPE_FIELDS(F) \
    F(Name, QString) \
    F(Function, int)

namespace vantor {
namespace db {

class Card;

// A kind of card. Function holds a vantor::db::CardTypeFunction value: cards of function
// 0 (CardTypeFunction::Default) are the ordinary ones, listed first.
class CardType : public Entity
{
    VANTOR_ENTITY_BODY(CardType, VANTOR_CARDTYPE_FIELDS)

    CardTypeFunction getFunctionKind() const { return static_cast<CardTypeFunction>(getFunction()); }

    template <bool WithRelation = false>
    auto getCards(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<Card, CardTypeCardsRelation, WithRelation>(true, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
