#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/AccessGroupUsersRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_ACCESSGROUP_FIELDS(F) \
    F(Name, QString)

namespace vantor {
namespace db {

class User;

// An access group: the doors and times a user may pass (the default group of imported workers).
class AccessGroup : public Entity
{
    VANTOR_ENTITY_BODY(AccessGroup, VANTOR_ACCESSGROUP_FIELDS)

    template <bool WithRelation = false>
    auto getUsers(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<User, AccessGroupUsersRelation, WithRelation>(true, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
