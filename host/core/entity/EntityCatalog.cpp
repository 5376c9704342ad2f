/*
 * Builds, once, tables describing every entity and relation class listed by the X-macros in
 * Entities.h. Each entry holds the class's type, name, field list and a factory. The lookups
 * search these tables in order by type or by name, and createEntity and createRelation call the
 * factory of the entry found.
 */
#include "host/core/entity/EntityCatalog.h"

#include "host/core/entity/Entities.h"

namespace vantor {
namespace db {

QList<EntityClassInfo> const& EntityCatalog::entityClasses()
{
    // A function-local static is built on the first call; C++11 makes that initialisation
    // thread-safe. Pointers returned by the lookups stay valid for the rest of the program.
    static const QList<EntityClassInfo> list = {
#define X(Class)                                                                                   \
    EntityClassInfo{Class::staticEntityType, Class::typeName, &Class::fieldList(),                 \
                    []() -> std::shared_ptr<Entity> { return std::make_shared<Class>(); }},
        VANTOR_ENTITY_CLASSES(X)
#undef X
    };
    return list;
}

QList<RelationClassInfo> const& EntityCatalog::relationClasses()
{
    static const QList<RelationClassInfo> list = {
#define R(Class)                                                                                   \
    RelationClassInfo{Class::staticRelationType, Class::typeName, &Class::fieldList(), Class::firstEntityType, \
                      Class::secondEntityType, Class::uniqueFirst, Class::uniqueSecond,            \
                      []() -> std::shared_ptr<Relation> { return std::make_shared<Class>(); }},
        VANTOR_RELATION_CLASSES(R)
#undef R
    };
    return list;
}

EntityClassInfo const* EntityCatalog::entityClass(EntityType type)
{
    // Returns the first entry with the type, or null when no entry has it.
    for (auto const& info : entityClasses())
        if (info.type == type)
            return &info;
    return nullptr;
}

RelationClassInfo const* EntityCatalog::relationClass(RelationType type)
{
    for (auto const& info : relationClasses())
        if (info.type == type)
            return &info;
    return nullptr;
}

EntityClassInfo const* EntityCatalog::entityClass(QString const& typeName)
{
    // Names must match exactly, with case, the class name the macro spells out, for example
    // "Card".
    for (auto const& info : entityClasses())
        if (typeName == QLatin1String(info.typeName))
            return &info;
    return nullptr;
}

RelationClassInfo const* EntityCatalog::relationClass(QString const& typeName)
{
    for (auto const& info : relationClasses())
        if (typeName == QLatin1String(info.typeName))
            return &info;
    return nullptr;
}

std::shared_ptr<Entity> EntityCatalog::createEntity(EntityType type)
{
    auto info = entityClass(type);
    // An unknown type yields null, which clone() turns into an exception.
    return info ? info->create() : nullptr;
}

std::shared_ptr<Relation> EntityCatalog::createRelation(RelationType type)
{
    auto info = relationClass(type);
    return info ? info->create() : nullptr;
}

} // namespace db
} // namespace vantor
