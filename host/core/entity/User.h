#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/AccessGroupUsersRelation.h"
#include "host/core/entity/DepartmentUsersRelation.h"
#include "host/core/entity/GuestTypeUsersRelation.h"
#include "host/core/entity/Selvaran_VisitorReasonRelation.h"
#include "host/core/entity/TicketRuleUsersRelation.h"
#include "host/core/entity/UserCardRelation.h"
#include "host/core/entity/UserTruckRelation.h"
#include "host/core/entity/VisitorCompanyUsersRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_USER_FIELDS(F) \
    F(FirstName, QString) \
    F(LastName, QString) \
    F(ExternalId, QString) \
    F(TaxNumber, QString) \
    F(IsActive, bool) \
    F(IsGuest, bool) \
    F(IdentificationTypeId, int) \
    F(IdentityCardNumber, QString) \
    F(DisplayName, QString) \
    F(Phone, QString) \
    F(JobTitle, QString) \
    F(Email, QString) \
    F(PIN, QString) \
    F(IsHandicapped, bool) \
    F(Address, QString) \
    F(PhotoId, QString) \
    F(EscortingUserId, int)

namespace vantor {
namespace db {

class AccessGroup;
class Card;
class Department;
class GuestType;
class Selvaran_VisitorReasonCategory;
class TicketRule;
class Truck_Truck;
class VisitorCompany;

// A user of the host: a worker, or a visitor (IsGuest).
// IdentificationTypeId holds a vantor::db::UserIdentificationTypeId value; PhotoId the
// QUuid text of the user's photo in the host's file store; EscortingUserId the id of
// the user who escorts a guest (0: none).
class User : public Entity
{
    VANTOR_ENTITY_BODY(User, VANTOR_USER_FIELDS)

    template <bool WithRelation = false>
    auto getAccessGroup(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<AccessGroup, AccessGroupUsersRelation, WithRelation>(false, method);
    }

    // The user's access group, stored by save(); null removes it.
    void setAccessGroup(std::shared_ptr<AccessGroup> group,
                        AccessGroupUsersRelation const& relation = AccessGroupUsersRelation());

    template <bool WithRelation = false>
    auto getDepartment(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<Department, DepartmentUsersRelation, WithRelation>(false, method);
    }
    // The user's department (replacing it); null removes it.
    void setDepartment(std::shared_ptr<Department> department);

    template <bool WithRelation = false>
    auto getCompany(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<VisitorCompany, VisitorCompanyUsersRelation, WithRelation>(false, method);
    }
    void setOrReplaceCompany(std::shared_ptr<VisitorCompany> company);
    void removeCompany();

    template <bool WithRelation = false>
    auto getTruck(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<Truck_Truck, UserTruckRelation, WithRelation>(true, method);
    }
    void setOrReplaceTruck(std::shared_ptr<Truck_Truck> truck);
    void clearTruck();

    // The guest's type; with WithRelation the pair (type, relation).
    template <bool WithRelation = false>
    auto getGuestType(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<GuestType, GuestTypeUsersRelation, WithRelation>(false, method);
    }
    // Both set the guest type, replacing one the user has; null removes it.
    void setGuestType(std::shared_ptr<GuestType> guestType,
                      GuestTypeUsersRelation const& relation = GuestTypeUsersRelation());
    void setOrReplaceGuestType(std::shared_ptr<GuestType> guestType,
                               GuestTypeUsersRelation const& relation = GuestTypeUsersRelation());
    void clearGuestType() { setGuestType(nullptr); }

    // The guest's ticket rule; with WithRelation the pair (rule, relation carrying the
    // remaining entries). A user holds at most one rule, so the most recent rule is
    // that one.
    template <bool WithRelation = false>
    auto getTicketRule(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<TicketRule, TicketRuleUsersRelation, WithRelation>(false, method);
    }
    template <bool WithRelation = false>
    auto getMostRecentTicketRule(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return getTicketRule<WithRelation>(method);
    }
    void setOrReplaceTicketRule(std::shared_ptr<TicketRule> rule,
                                TicketRuleUsersRelation const& relation = TicketRuleUsersRelation());
    void clearTicketRule();

    // The user's cards in id order.
    template <bool WithRelation = false>
    auto getCards(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<Card, UserCardRelation, WithRelation>(true, method);
    }
    // Gives the card to the user (taking it from a previous owner).
    void addCard(std::shared_ptr<Card> card);
    // Takes the card from the user (it stays stored, free).
    void removeCard(std::shared_ptr<Card> card);

    // The guest's escort (null: none), read through the entity's service.
    std::shared_ptr<User> getEscortingUser(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const;
    void setEscortingUser(std::shared_ptr<User> escort);

    template <bool WithRelation = false>
    auto getSelvaranVisitorReason(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<Selvaran_VisitorReasonCategory, Selvaran_VisitorReasonRelation, WithRelation>(true, method);
    }

    // The named forms of the dialogs: replace the category (or set it), or remove it.
    void setOrReplaceSelvaranVisitorReason(std::shared_ptr<Selvaran_VisitorReasonCategory> category)
    {
        setSelvaranVisitorReason(std::move(category));
    }
    void clearSelvaranVisitorReason() { setSelvaranVisitorReason(nullptr); }
    // The visitor's entry-reason category, stored by save(); null removes it.
    void setSelvaranVisitorReason(std::shared_ptr<Selvaran_VisitorReasonCategory> category,
                                  Selvaran_VisitorReasonRelation const& relation = Selvaran_VisitorReasonRelation());
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
