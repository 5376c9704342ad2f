/*
 * Sets a card's owner and type by passing setRelated a fresh relation object; false puts the card
 * at the relation's second end.
 */
#include "host/core/entity/Entities.h"
#include "host/core/entity/Card.h"

namespace vantor {
namespace db {

void Card::setUser(std::shared_ptr<User> user)
{
    setRelated(UserCardRelation::staticRelationType, false, std::move(user), std::make_shared<UserCardRelation>());
}

void Card::setCardType(std::shared_ptr<CardType> cardType)
{
    setRelated(CardTypeCardsRelation::staticRelationType, false, std::move(cardType),
               std::make_shared<CardTypeCardsRelation>());
}

} // namespace db
} // namespace vantor
