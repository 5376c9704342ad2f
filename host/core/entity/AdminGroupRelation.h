#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_ADMINGROUPRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a Administrator (first end) to a AdminGroup (second end).
class AdminGroupRelation : public Relation
{
    VANTOR_RELATION_BODY(AdminGroupRelation, Administrator, AdminGroup, false, false, VANTOR_ADMINGROUPRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
