#pragma once

#include "host/core/db/EntityType.h"

#include <vector>

namespace vantor {
namespace db {

// One stored field of an entity or relation class: its name (also the column name and
// the name a serializer should use) and its Qt meta type (QString, int, bool, QDateTime).
struct FieldInfo {
    const char* name;
    int metaType;
};

using FieldList = std::vector<FieldInfo>;

// A field as predicates name it: Door::Kind, User::TaxNumber, Event::Id.
// index -1 is the entity id.
struct EntityField {
    EntityType entityType;
    int index;
    const char* name;
};

} // namespace db
} // namespace vantor
