#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/DepartmentUsersRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_DEPARTMENT_FIELDS(F) \
    F(Name, QString)

namespace vantor {
namespace db {

class User;

// A department of the organisation: the users who work in it.
class Department : public Entity
{
    VANTOR_ENTITY_BODY(Department, VANTOR_DEPARTMENT_FIELDS)

    template <bool WithRelation = false>
    auto getUsers(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<User, DepartmentUsersRelation, WithRelation>(true, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
