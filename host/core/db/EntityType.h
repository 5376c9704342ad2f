#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

namespace vantor {
namespace db {

// The host's entity type numbers. Invalid (0) is what an unknown name yields.
enum class EntityType : int {
    Invalid = 0,
#define X(name, number) name = number,
#include "host/core/db/EntityTypeTable.h"
#undef X
};

// The host's name of an entity type ("User"); "" for a number without a name.
QString toString(EntityType const& type);
// The entity type of a name; EntityType::Invalid for a name that names none.
EntityType stringToEntityType(QString const& name);

inline uint qHash(EntityType type, uint seed = 0)
{
    return ::qHash(static_cast<int>(type), seed);
}

} // namespace db
} // namespace vantor

Q_DECLARE_METATYPE(vantor::db::EntityType)
