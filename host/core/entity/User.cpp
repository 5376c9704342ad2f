/*
 * Sets and clears a user's links through setRelated: the flag is true for relations whose first
 * end is User (truck, card, visitor reason) and false where User is the second end (company,
 * ticket rule). Setters given a relation copy it into a new shared object, the others link with a
 * default one. Clearing means setting null, except for cards. The escort is not a link but a plain
 * id field, read back through the entity service.
 */
#include "host/core/entity/User.h"

#include "host/core/services/IEntityService.h"

namespace vantor {
namespace db {

void User::setAccessGroup(std::shared_ptr<AccessGroup> group, AccessGroupUsersRelation const& relation)
{
    setRelated(AccessGroupUsersRelation::staticRelationType, false, std::move(group),
               std::make_shared<AccessGroupUsersRelation>(relation));
}

void User::setSelvaranVisitorReason(std::shared_ptr<Selvaran_VisitorReasonCategory> category,
                                    Selvaran_VisitorReasonRelation const& relation)
{
    setRelated(Selvaran_VisitorReasonRelation::staticRelationType, true, std::move(category),
               std::make_shared<Selvaran_VisitorReasonRelation>(relation));
}

void User::setDepartment(std::shared_ptr<Department> department)
{
    setRelated(DepartmentUsersRelation::staticRelationType, false, std::move(department),
               std::make_shared<DepartmentUsersRelation>());
}

void User::setOrReplaceCompany(std::shared_ptr<VisitorCompany> company)
{
    setRelated(VisitorCompanyUsersRelation::staticRelationType, false, std::move(company),
               std::make_shared<VisitorCompanyUsersRelation>());
}

void User::removeCompany()
{
    setOrReplaceCompany(nullptr);
}

void User::setOrReplaceTruck(std::shared_ptr<Truck_Truck> truck)
{
    setRelated(UserTruckRelation::staticRelationType, true, std::move(truck), std::make_shared<UserTruckRelation>());
}

void User::clearTruck()
{
    setOrReplaceTruck(nullptr);
}

void User::setGuestType(std::shared_ptr<GuestType> guestType, GuestTypeUsersRelation const& relation)
{
    setRelated(GuestTypeUsersRelation::staticRelationType, false, std::move(guestType),
               std::make_shared<GuestTypeUsersRelation>(relation));
}

void User::setOrReplaceGuestType(std::shared_ptr<GuestType> guestType, GuestTypeUsersRelation const& relation)
{
    setGuestType(std::move(guestType), relation);
}

void User::setOrReplaceTicketRule(std::shared_ptr<TicketRule> rule, TicketRuleUsersRelation const& relation)
{
    setRelated(TicketRuleUsersRelation::staticRelationType, false, std::move(rule),
               std::make_shared<TicketRuleUsersRelation>(relation));
}

void User::clearTicketRule()
{
    setOrReplaceTicketRule(nullptr);
}

void User::addCard(std::shared_ptr<Card> card)
{
    // A null card is ignored rather than clearing the user's cards.
    if (card)
        setRelated(UserCardRelation::staticRelationType, true, std::move(card), std::make_shared<UserCardRelation>());
}

void User::removeCard(std::shared_ptr<Card> card)
{
    if (!card)
        return;
    // Only a card this user owns, matched by id, is freed; a card of another user or of nobody is
    // left as it is.
    auto owner = card->getUser();
    if (owner && owner->getId() == getId())
        card->setUser(nullptr);
}

std::shared_ptr<User> User::getEscortingUser(::vantor::common::EntityQueryMethod method) const
{
    const int id = getEscortingUserId();
    auto service = getEntityService();
    // An id of 0 or below means no escort; without a service nothing can be looked up.
    if (id <= 0 || !service)
        return nullptr;
    // The type asked for is User, so the returned entity is cast down to User without a check.
    return std::static_pointer_cast<User>(service->getById(EntityType::User, id, method));
}

void User::setEscortingUser(std::shared_ptr<User> escort)
{
    // A null escort, or one whose id is not positive, stores 0, which reads back as none.
    setEscortingUserId(escort && escort->getId() > 0 ? escort->getId() : 0);
}

} // namespace db
} // namespace vantor
