#pragma once

#include "host/core/entity/Relation.h"

#define VANTOR_VISITORCOMPANYUSERSRELATION_FIELDS(F)

namespace vantor {
namespace db {

// Links a VisitorCompany (first end) to a visitor User (second end); one company per user.
class VisitorCompanyUsersRelation : public Relation
{
    VANTOR_RELATION_BODY(VisitorCompanyUsersRelation, VisitorCompany, User, false, true, VANTOR_VISITORCOMPANYUSERSRELATION_FIELDS)
};

} // namespace db
} // namespace vantor
