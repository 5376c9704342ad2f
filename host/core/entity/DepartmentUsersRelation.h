#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_DEPARTMENTUSERSRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a Department (first end) to a User (second end); a user is in one department.
class DepartmentUsersRelation : public Relation
{
    VANTOR_RELATION_BODY(DepartmentUsersRelation, Department, User, false, true, VANTOR_DEPARTMENTUSERSRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
