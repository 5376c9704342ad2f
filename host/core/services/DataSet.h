#pragma once

// cereal's JSON archive comes before any RapidJSON header.
#include <cereal/archives/json.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>

#include "host/core/db/EntityType.h"
#include "host/core/db/RelationType.h"
#include "host/core/entity/Entity.h"
#include "host/core/services/ICloneable.h"
#include "host/core/services/RelationWithKeys.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <mutex>

namespace vantor {
namespace common {

class IEntityService;

// A change set of entities and relations, grouped by type.
//
// What the set does with its content is carried by the objects themselves, so that it
// survives a trip through JSON: an entity with an id of 0 or below is created, one
// marked deleted (Entity::setDeleted) is removed, any other is updated; a relation
// marked deleted is unlinked, one with an earlier state replaces that state, any other
// is linked. Adding with deletedTag (followed by the type name) marks what is added
// deleted; createdTag and updatedTag add as is.
class DataSet : public ICloneable<DataSet>, public std::enable_shared_from_this<DataSet>
{
public:
    using EntitySet = QSet<std::shared_ptr<db::Entity>>;
    using EntityMap = QMap<db::EntityType, EntitySet>;
    using RelationSet = QSet<RelationWithKeys>;
    using RelationMap = QMap<db::RelationType, RelationSet>;

    static const QString createdTag;
    static const QString updatedTag;
    static const QString deletedTag;

    // The operations a saver may carry out for the types it was given.
    struct AllowedOperations {
        enum : int { Create = 0x1, Update = 0x2, Delete = 0x4, Link = 0x8, Unlink = 0x10, All = 0x1f };
        AllowedOperations(int v = All) : value(v) {}
        bool allows(int operation) const { return (value & operation) == operation; }
        int value;
    };

    // Stores the changes of the types selected with entities() and relations(), all
    // in one transaction, when save() is called. Destroying a saver stores nothing.
    class DataSaver
    {
    public:
        DataSaver(std::shared_ptr<DataSet const> dataSet, std::shared_ptr<IEntityService> entityService);
        DataSaver& entities(QList<db::EntityType> const& types, AllowedOperations operations = AllowedOperations());
        DataSaver& relations(QList<db::RelationType> const& types, AllowedOperations operations = AllowedOperations());
        // Entities first (in the order their types were selected), then relations; ends
        // that were created by this save, or by an earlier save of the same set, are
        // resolved to their new ids. Throws (and
        // stores nothing) when an entity or link cannot be stored.
        void save();

    private:
        std::shared_ptr<DataSet const> dataSet_;
        std::shared_ptr<IEntityService> entityService_;
        QList<QPair<db::EntityType, AllowedOperations>> entityTypes_;
        QList<QPair<db::RelationType, AllowedOperations>> relationTypes_;
    };

    DataSet();
    ~DataSet() override;
    DataSet(DataSet const& other);

    std::shared_ptr<DataSet> clone() const override;

    QUuid getToken() const;
    void setToken(QUuid const& token);

    // Null entities are ignored. The tag, when given, is one of the three tags
    // optionally followed by the type name.
    void addEntities(EntitySet const& entities, QString const& tag = QString());
    void addEntities(EntityMap const& entities);
    void addRelations(RelationSet const& relations, QString const& tag = QString());
    // Each relation is filed under its own relation's type (under the map's key when
    // it carries no relation object); Invalid types are dropped.
    void addRelations(RelationMap const& relations);

    EntityMap getEntities() const;
    EntitySet getEntities(db::EntityType type) const;
    RelationMap getRelations() const;
    RelationSet getRelations(db::RelationType type) const;
    bool isEmpty() const;

    // The entities of the type that the set creates.
    QList<std::shared_ptr<db::Entity>> filterCreated(db::EntityType type) const;
    template <typename E>
    QList<std::shared_ptr<E>> filterCreated() const
    {
        QList<std::shared_ptr<E>> out;
        for (auto const& entity : filterCreated(E::staticEntityType))
            out << std::static_pointer_cast<E>(entity);
        return out;
    }

    DataSaver getSaver(std::shared_ptr<IEntityService> entityService) const;

    // The change-set JSON, inside the object node the caller opened:
    //   {"token": "{...}", "entities": {"<type>": [<entity frame>, ...], ...},
    //    "relations": {"<type>": [<relation object>, ...], ...}}
    // Types are written by name (vantor::db::toString) in ascending numeric order.
    // Reading takes "token", "entities" and "relations" in any order (repeated ones
    // add again) and stops, without error, at the first member of another name.
    // The content read is added through addEntities / addRelations. A type name that
    // names no entity or relation type fails (cereal::Exception), as does every
    // malformed part (cereal's exceptions).
    void save(cereal::JSONOutputArchive& archive) const;
    void load(cereal::JSONInputArchive& archive);

private:
    // (entity type, temporary id) -> stored id of the entities a saver of this set
    // created, so that a later saver of the same set (a plug-in's save after the
    // host's) resolves relations to them.
    void noteStoredId(db::EntityType type, int temporaryId, int storedId) const;
    int storedId(db::EntityType type, int temporaryId) const;

    mutable std::mutex mutex_;
    QUuid token_;
    EntityMap entities_;
    RelationMap relations_;
    mutable QHash<QPair<int, int>, int> storedIds_;
};

} // namespace common
} // namespace vantor

namespace cereal {

// Reads the "ptr_wrapper" of a data set's shared-pointer frame: a new data set for an
// id with bit 31, the data set read earlier in the document for an id without it
// (an id that names anything else fails), null for 0.
void load(JSONInputArchive& archive, memory_detail::PtrWrapper<std::shared_ptr<vantor::common::DataSet>&>& wrapper);

} // namespace cereal
