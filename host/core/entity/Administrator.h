#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/AdminGroupRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_ADMINISTRATOR_FIELDS(F) \
    F(Username, QString) \
    F(Name, QString)

namespace vantor {
namespace db {

class AdminGroup;

// An administrator of the host (the worker import acts as the one with id 1).
class Administrator : public Entity
{
    VANTOR_ENTITY_BODY(Administrator, VANTOR_ADMINISTRATOR_FIELDS)

    template <bool WithRelation = false>
    auto getAdminGroups(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<AdminGroup, AdminGroupRelation, WithRelation>(true, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
