#pragma once

#include <QHash>
#include <QString>

namespace vantor {
namespace db {

// The host's numbers of the database enumerations. Invalid (0) is what an unknown
// name yields; the numbers come from DatabaseEnumTable.h.
enum class EnumType : int {
    Invalid = 0,
#define X(number, name, values) name = number,
#include "host/core/db/DatabaseEnumTable.h"
#undef X
};

// The EnumType of a database enumeration, given its unqualified type name
// ("UserGender"); EnumType::Invalid for a name that names none.
EnumType stringToEnumType(QString const& name);
// The unqualified type name of an EnumType; "" for a number without a row.
QString toString(EnumType const& type);

inline uint qHash(EnumType type, uint seed = 0)
{
    return ::qHash(static_cast<int>(type), seed);
}

} // namespace db
} // namespace vantor
