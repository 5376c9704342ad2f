#pragma once

#include "host/core/db/EntityType.h"
#include "host/core/db/RelationType.h"
#include "host/core/entity/Entity.h"
#include "host/core/entity/EntityField.h"
#include "host/core/entity/Relation.h"

#include <QList>

#include <memory>

namespace vantor {
namespace db {

// What the host knows of each entity class: its type, name, fields and a factory.
// Serializers (change-set JSON) and the database layer work from this table.
struct EntityClassInfo {
    EntityType type;
    const char* typeName;
    FieldList const* fields;
    std::shared_ptr<Entity> (*create)();
};

struct RelationClassInfo {
    RelationType type;
    const char* typeName;
    FieldList const* fields;
    EntityType firstType;
    EntityType secondType;
    bool uniqueFirst;
    bool uniqueSecond;
    std::shared_ptr<Relation> (*create)();
};

class EntityCatalog
{
public:
    static QList<EntityClassInfo> const& entityClasses();
    static QList<RelationClassInfo> const& relationClasses();
    // Null for a type the stand-in has no class for.
    static EntityClassInfo const* entityClass(EntityType type);
    static RelationClassInfo const* relationClass(RelationType type);
    static EntityClassInfo const* entityClass(QString const& typeName);
    static RelationClassInfo const* relationClass(QString const& typeName);
    // A new, detached, default-constructed instance; null for an unknown type.
    static std::shared_ptr<Entity> createEntity(EntityType type);
    static std::shared_ptr<Relation> createRelation(RelationType type);
};

} // namespace db
} // namespace vantor
