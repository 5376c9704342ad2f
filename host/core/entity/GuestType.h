#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/GuestTypeTicketRulesRelation.h"
#include "host/core/entity/GuestTypeUsersRelation.h"
#include "host/core/entity/HandlePredicate.h"

#include <QDateTime>
#include <QList>
#include <QString>

#define VANTOR_GUESTTYPE_FIELDS(F) \
    F(Name, QString) \
    F(IsBuiltIn, bool) \
    F(DeletedAt, QDateTime)

namespace vantor {
namespace db {

class TicketRule;
class User;

// A type of guest (visitor), e.g. "Visitor" or "Contractor", with the ticket rules its
// guests may hold. A built-in type cannot be removed; a removed type keeps its row
// with the time of its removal (DeletedAt) and is no longer offered.
class GuestType : public Entity
{
    VANTOR_ENTITY_BODY(GuestType, VANTOR_GUESTTYPE_FIELDS)

    using TicketRulesPredicate = ::vantor::common::HandlePredicate<GuestTypeTicketRulesRelation::TicketRulesHandle>;

    QDateTime getDeletedTime() const override { return getDeletedAt(); }

    // The type's ticket rules in id order (none when the predicate is None).
    QList<std::shared_ptr<TicketRule>> getTicketRules(
        TicketRulesPredicate const& predicate = ::vantor::common::ConstantPredicate::All,
        ::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const;
    int getTicketRuleCount(TicketRulesPredicate const& predicate = ::vantor::common::ConstantPredicate::All,
                           ::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const;
    void addTicketRule(std::shared_ptr<TicketRule> rule);

    template <bool WithRelation = false>
    auto getUsers(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<User, GuestTypeUsersRelation, WithRelation>(true, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
