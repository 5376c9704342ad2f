#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_SELVARAN_CONFIGACCESSGROUPRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a Selvaran_Config (first end) to a AccessGroup (second end).
class Selvaran_ConfigAccessGroupRelation : public Relation
{
    VANTOR_RELATION_BODY(Selvaran_ConfigAccessGroupRelation, Selvaran_Config, AccessGroup, true, false, VANTOR_SELVARAN_CONFIGACCESSGROUPRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
