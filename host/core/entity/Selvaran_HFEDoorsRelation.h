#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_SELVARAN_HFEDOORSRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a Selvaran_HFE (first end) to a Door (second end).
class Selvaran_HFEDoorsRelation : public Relation
{
    VANTOR_RELATION_BODY(Selvaran_HFEDoorsRelation, Selvaran_HFE, Door, false, true, VANTOR_SELVARAN_HFEDOORSRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
