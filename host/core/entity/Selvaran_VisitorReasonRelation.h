#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_SELVARAN_VISITORREASONRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a User (first end) to a Selvaran_VisitorReasonCategory (second end).
class Selvaran_VisitorReasonRelation : public Relation
{
    VANTOR_RELATION_BODY(Selvaran_VisitorReasonRelation, User, Selvaran_VisitorReasonCategory, true, false, VANTOR_SELVARAN_VISITORREASONRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
