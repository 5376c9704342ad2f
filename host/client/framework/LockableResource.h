#pragma once

#include "host/core/db/EntityType.h"

#include <QString>

namespace vantor {
namespace common {

// A resource a dialog locks: one entity (kind 1) or every entity of a type (kind 2,
// id -1). Resources are ordered and compared by their key text "kind;type;id".
struct LockableResource {
    enum Kind : int { Entity = 1, EntitySet = 2 };

    int kind = Entity;
    db::EntityType entityType = db::EntityType::Invalid;
    int id = -1;

    QString key() const;
    bool operator<(LockableResource const& other) const { return key() < other.key(); }
    bool operator==(LockableResource const& other) const { return key() == other.key(); }
};

} // namespace common
} // namespace vantor
