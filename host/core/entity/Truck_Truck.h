#pragma once

#include "host/core/entity/Entity.h"
#include "host/core/entity/UserTruckRelation.h"

#include <QDateTime>
#include <QString>

#define VANTOR_TRUCK_TRUCK_FIELDS(F) \
    F(LicensePlate, QString)

namespace vantor {
namespace db {

class User;

// A vehicle a user enters with, known by its licence plate.
class Truck_Truck : public Entity
{
    VANTOR_ENTITY_BODY(Truck_Truck, VANTOR_TRUCK_TRUCK_FIELDS)

    template <bool WithRelation = false>
    auto getUser(::vantor::common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) const
    {
        return relatedOne<User, UserTruckRelation, WithRelation>(false, method);
    }
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
