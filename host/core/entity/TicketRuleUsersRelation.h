#pragma once

#include "host/core/entity/Relation.h"

#include <QDateTime>

#define VANTOR_TICKETRULEUSERSRELATION_FIELDS(F) \
    F(RemainingEntryCount, int) \
    F(LastEntry, QDateTime) \
    F(HistoricValidFrom, QDateTime)

namespace vantor {
namespace db {

// Links a TicketRule (first end) to a guest User (second end), with the guest's remaining
// entries, the time of the last entry and since when the rule holds; one per guest.
class TicketRuleUsersRelation : public Relation
{
    VANTOR_RELATION_BODY(TicketRuleUsersRelation, TicketRule, User, false, true, VANTOR_TICKETRULEUSERSRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
