#pragma once

// Change-set JSON of entities and relations: cereal's polymorphic shared-pointer frame
//   {"polymorphic_id": n, "polymorphic_name": "vantor::db::Door",
//    "ptr_wrapper": {"id": m, "data": {...}}}
// Writing goes through cereal's own polymorphic support (every entity and relation
// class is registered under "vantor::db::<class>", EntityRegistrations.cpp). Reading
// goes through the frame readers below: the same format, but a pointer id that names
// an object of another kind (a relation where an entity is expected, the data set,
// anything cereal itself read) fails with a clear error instead of handing out an
// object of the wrong type.
#include <cereal/archives/json.hpp>

#include "host/core/entity/Entity.h"
#include "host/core/entity/Relation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vantor {
namespace db {
namespace json {

// The kinds of objects whose pointer ids the frame readers keep apart.
enum class PointerKind { Entity, Relation, DataSet };

// Remembers `object` under the pointer id (with or without bit 31) in the archive.
void registerPointer(cereal::JSONInputArchive& archive, std::uint32_t id, PointerKind kind,
                     std::shared_ptr<void> object);
// The object remembered under the id (0: null). Throws cereal::Exception when the id
// is unknown or names an object of another kind.
std::shared_ptr<void> rememberedPointer(cereal::JSONInputArchive& archive, std::uint32_t id, PointerKind kind);

// Read one frame from the object node the caller has entered.
std::shared_ptr<Entity> loadEntityFrame(cereal::JSONInputArchive& archive);
std::shared_ptr<Relation> loadRelationFrame(cereal::JSONInputArchive& archive);

// The registered class name of an entity or relation class.
std::string registeredName(char const* typeName);

} // namespace json
} // namespace db
} // namespace vantor
