#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

namespace vantor {
namespace db {

// The host's relation type numbers. Invalid (0) is what an unknown name yields.
enum class RelationType : int {
    Invalid = 0,
#define X(name, number) name = number,
#include "host/core/db/RelationTypeTable.h"
#undef X
};

// The host's name of a relation type; "" for a number without a name.
QString toString(RelationType const& type);
// The relation type of a name; RelationType::Invalid for a name that names none.
RelationType stringToRelationType(QString const& name);

inline uint qHash(RelationType type, uint seed = 0)
{
    return ::qHash(static_cast<int>(type), seed);
}

} // namespace db
} // namespace vantor

Q_DECLARE_METATYPE(vantor::db::RelationType)
