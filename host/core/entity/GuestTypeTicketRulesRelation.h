#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_GUESTTYPETICKETRULESRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a GuestType (first end) to one of its TicketRules (second end).
class GuestTypeTicketRulesRelation : public Relation
{
    VANTOR_RELATION_BODY(GuestTypeTicketRulesRelation, GuestType, TicketRule, false, true, VANTOR_GUESTTYPETICKETRULESRELATION_FIELDS)
    // Names the ticket-rule end of the relation in handle predicates.
    struct TicketRulesHandle {
    };
};

} // namespace db
} // namespace vantor
