/*
 * Ticket-rule accessors of GuestType, using GuestTypeTicketRulesRelation with the guest type as
 * its first end.
 */
#include "host/core/entity/Entities.h"
#include "host/core/entity/GuestType.h"

namespace vantor {
namespace db {

QList<std::shared_ptr<TicketRule>> GuestType::getTicketRules(TicketRulesPredicate const& predicate,
                                                             ::vantor::common::EntityQueryMethod method) const
{
    // A constant None predicate returns an empty list without a query. Any other predicate reads
    // all related rules.
    if (predicate.isConstant() && !predicate.constantValue())
        return {};
    return relatedMany<TicketRule, GuestTypeTicketRulesRelation, false>(true, method);
}

int GuestType::getTicketRuleCount(TicketRulesPredicate const& predicate, ::vantor::common::EntityQueryMethod method) const
{
    // The count is the size of the list read, so it costs a full read of the rules.
    return getTicketRules(predicate, method).size();
}

void GuestType::addTicketRule(std::shared_ptr<TicketRule> rule)
{
    // A null rule is ignored. Otherwise a new relation object links this type to the rule.
    if (rule)
        setRelated(GuestTypeTicketRulesRelation::staticRelationType, true, std::move(rule),
                   std::make_shared<GuestTypeTicketRulesRelation>());
}

} // namespace db
} // namespace vantor
