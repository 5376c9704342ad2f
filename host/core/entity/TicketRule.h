#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/GuestTypeTicketRulesRelation.h"
#include "host/core/entity/TicketRuleUsersRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_TICKETRULE_FIELDS(F) \
    F(Name, QString) \
    F(Entrylimit, int)

namespace vantor {
namespace db {

class GuestType;
class User;

// A ticket rule of a guest type: how many entries (Entrylimit) a guest holding it has.
class TicketRule : public Entity
{
    VANTOR_ENTITY_BODY(TicketRule, VANTOR_TICKETRULE_FIELDS)

    template <bool WithRelation = false>
    auto getGuestType(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<GuestType, GuestTypeTicketRulesRelation, WithRelation>(false, method);
    }
    template <bool WithRelation = false>
    auto getUsers(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedMany<User, TicketRuleUsersRelation, WithRelation>(true, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
