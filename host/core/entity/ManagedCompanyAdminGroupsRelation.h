#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_MANAGEDCOMPANYADMINGROUPSRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a ManagedCompany (first end) to a AdminGroup (second end).
class ManagedCompanyAdminGroupsRelation : public Relation
{
    VANTOR_RELATION_BODY(ManagedCompanyAdminGroupsRelation, ManagedCompany, AdminGroup, false, false, VANTOR_MANAGEDCOMPANYADMINGROUPSRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
