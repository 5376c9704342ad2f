#pragma once

#include "host/core/entity/Predicate.h"

namespace vantor {
namespace common {

// A predicate on the far end of a relation, named by the relation's handle type
// (GuestTypeTicketRulesRelation::TicketRulesHandle). Made from a constant: All matches
// every related entity, None matches none.
template <typename Handle>
class HandlePredicate : public Predicate
{
public:
    HandlePredicate(ConstantPredicate const& constant) : Predicate(constant.getSqlConstValue().toBool()) {}
    ~HandlePredicate() override = default;
};

} // namespace common
} // namespace vantor
