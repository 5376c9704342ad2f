#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/VisitorCompanyUsersRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_VISITORCOMPANY_FIELDS(F) \
    F(Name, QString)

namespace vantor {
namespace db {

class User;

// The company a visitor comes from.
class VisitorCompany : public Entity
{
    VANTOR_ENTITY_BODY(VisitorCompany, VANTOR_VISITORCOMPANY_FIELDS)

    template <bool WithRelation = false>
    auto getUsers(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<User, VisitorCompanyUsersRelation, WithRelation>(true, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
