#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/ManagedCompanyAdminGroupsRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_MANAGEDCOMPANY_FIELDS(F) \
    F(Name, QString)

namespace vantor {
namespace db {

class AdminGroup;

// A company whose data an administrator group manages.
class ManagedCompany : public Entity
{
    VANTOR_ENTITY_BODY(ManagedCompany, VANTOR_MANAGEDCOMPANY_FIELDS)

    template <bool WithRelation = false>
    auto getAdminGroups(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<AdminGroup, ManagedCompanyAdminGroupsRelation, WithRelation>(true, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
