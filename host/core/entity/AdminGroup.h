#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/AdminGroupRelation.h"
#include "host/core/entity/ManagedCompanyAdminGroupsRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_ADMINGROUP_FIELDS(F) \
    F(Name, QString)

namespace vantor {
namespace db {

class Administrator;
class ManagedCompany;

// A group of administrators and the companies it manages.
class AdminGroup : public Entity
{
    VANTOR_ENTITY_BODY(AdminGroup, VANTOR_ADMINGROUP_FIELDS)

    template <bool WithRelation = false>
    auto getAdministrators(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<Administrator, AdminGroupRelation, WithRelation>(false, method);
    }

    template <bool WithRelation = false>
    auto getManagedCompanies(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<ManagedCompany, ManagedCompanyAdminGroupsRelation, WithRelation>(false, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
