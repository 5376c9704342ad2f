#pragma once

#include "host/core/db/DatabaseEnums.h"

#include <QList>
#include <QString>

namespace vantor {
namespace db {

// Every identification type a user may have, in the order the client lists them.
QList<UserIdentificationTypeId> getAllUserIdentificationTypeIdValues();

// The English description of an identification type (translated by the client in the
// context "Enum: UserIdentificationTypeId"); "" for a value that names none.
QString getDescription(UserIdentificationTypeId value);

} // namespace db
} // namespace vantor
