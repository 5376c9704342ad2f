#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/UserCardRelation.h"
#include "host/core/entity/CardTypeCardsRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_CARD_FIELDS(F) \
    F(Number, QString) \
    F(IsTemporary, bool) \
    F(ValidFrom, QDateTime) \
    F(ValidTo, QDateTime)

namespace vantor {
namespace db {

class User;
class CardType;

// A card (badge) a user passes doors with: its number as text, whether it is a temporary
// (replacement) card, and its validity.
class Card : public Entity
{
    VANTOR_ENTITY_BODY(Card, VANTOR_CARD_FIELDS)

    // The card's owner (null when the card is free).
    template <bool WithRelation = false>
    auto getUser(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<User, UserCardRelation, WithRelation>(false, method);
    }
    // Gives the card to a user (replacing its owner); null makes it free.
    void setUser(std::shared_ptr<User> user);

    template <bool WithRelation = false>
    auto getCardType(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<CardType, CardTypeCardsRelation, WithRelation>(false, method);
    }
    // The card's type (replacing it); null removes it.
    void setCardType(std::shared_ptr<CardType> cardType);
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
