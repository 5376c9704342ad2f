#pragma once

#include "host/core/entity/Entities.h"
#include "host/core/entity/Predicate.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/IEntityService.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>

#include <memory>
#include <stdexcept>

namespace vantor {
namespace client {
namespace details {

// The entity class of an entity type number.
template <db::EntityType Type>
struct EntityClassOf;

#define VANTOR_ENTITY_CLASS_OF(Class)                                                               \
    template <>                                                                                     \
    struct EntityClassOf<db::EntityType::Class> {                                                   \
        using type = db::Class;                                                                     \
    };
VANTOR_ENTITY_CLASSES(VANTOR_ENTITY_CLASS_OF)
#undef VANTOR_ENTITY_CLASS_OF

} // namespace details

// The client's unit of work: the entities and relations a dialog edits, held in memory.
//
// One object stands for each (entity type, id). Loading clones what it is given, so
// editing never touches the objects of whoever handed the data in. New entities get
// negative temporary ids. Queries skip entities marked deleted; deleting an entity
// drops its relations. An entity is dirty when its values differ from those it had
// when loaded. A second manager (otherManager, in a dialog the snapshot of the data
// as loaded) is what the change export compares against.
//
// The entities it holds are attached to it, so their relation accessors (getDoors,
// setOrReplaceAccessGroup, clearDoors, ...) read and write the manager's relations.
// Used on one thread (the GUI thread).
class EntityManager : public common::IEntityService
{
public:
    // One relation identified by the ids of its ends: key and value of the change maps.
    struct InMemoryBaseRelation {
        int firstId = 0;
        int secondId = 0;
        db::RelationPtr relation;

        bool operator==(InMemoryBaseRelation const& other) const;
    };

    // One relation with its two ends, typed by the relation class R.
    template <typename R>
    struct InMemoryRelation {
        using First = typename details::EntityClassOf<R::firstEntityType>::type;
        using Second = typename details::EntityClassOf<R::secondEntityType>::type;
        std::shared_ptr<First> first;
        std::shared_ptr<Second> second;
        std::shared_ptr<R> relation;

        bool operator==(InMemoryRelation const& other) const
        {
            return first->getId() == other.first->getId() && second->getId() == other.second->getId()
                   && *relation == *other.relation;
        }
        InMemoryBaseRelation base() const { return InMemoryBaseRelation{first->getId(), second->getId(), relation}; }
    };

    using EndPair = QPair<db::EntityPtr, db::EntityPtr>;
    using RelationsByEnds = QMap<int, QMap<db::EntityPtr, QMap<db::EntityPtr, QList<db::RelationPtr>>>>;

    EntityManager();
    ~EntityManager() override;

    // Replaces the content with clones of the data set's entities and of its relations
    // whose two ends are among them. The loaded values become the dirty check's base.
    void loadData(std::shared_ptr<common::DataSet> const& dataSet);
    // Replaces the content with clones of the source's entities and relations; the
    // copy's values become its own base, so the copy starts without changes. With
    // keepChangeState the source's deleted marks are copied too.
    void copyData(std::shared_ptr<EntityManager> const& source, bool keepChangeState);
    // A new, empty change set for a save.
    std::shared_ptr<common::DataSet> getDataSetForPersist() const;

    EntityManager* getOtherManager() const { return otherManager_; }
    void setOtherManager(EntityManager* other) { otherManager_ = other; }

    // Change state of one type.
    QList<db::EntityPtr> getNewEntities(db::EntityType type, EntityManager const* other = nullptr) const;
    QList<db::EntityPtr> getDirtyEntities(db::EntityType type) const;
    QList<db::EntityPtr> getDeletedEntities(db::EntityType type, EntityManager const* other = nullptr) const;
    bool hasChanges() const;

    // The relations of the type between the entities with the ids of the two given ends.
    QList<db::RelationPtr> findRelation(int relationType, db::EntityPtr const& first, db::EntityPtr const& second) const;

    // Marks the entity deleted (the entity's markDeleted() does the same).
    void deleteEntity(db::EntityPtr const& entity);
    // Adds an entity made elsewhere as a clone; returns the manager's object.
    db::EntityPtr adopt(db::EntityPtr const& entity);

    // Queries (IEntityService): every answer skips deleted entities, in load order.
    using IEntityService::create;
    using IEntityService::getAll;
    using IEntityService::getById;
    using IEntityService::getMany;
    using IEntityService::getOne;
    QList<db::EntityPtr> getAll(db::EntityType type, common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) override;
    QList<db::EntityPtr> getMany(db::EntityType type, common::Predicate const& predicate,
                                 common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) override;
    db::EntityPtr getOne(db::EntityType type, common::Predicate const& predicate,
                         common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) override;
    db::EntityPtr getById(db::EntityType type, int id, common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) override;
    db::EntityPtr create(db::EntityType type) override;
    int count(db::EntityType type, common::Predicate const& predicate);
    bool usesCompanyAdminQuery() const override { return false; }

    // Relations held in memory.
    QList<RelatedRow> getRelated(db::RelationType type, db::EntityType fromType, int fromId, bool fromIsFirst,
                                 common::EntityQueryMethod method = VANTOR_DEFAULT_QUERY) override;
    bool applyLink(db::EntityPtr const& entity, db::Entity::PendingLink const& link) override;
    void entityDeleted(db::EntityPtr const& entity) override;
    void link(db::RelationType type, int firstId, int secondId, db::Relation const* values) override;
    void unlink(db::RelationType type, int firstId, int secondId) override;

    // A manager stores nothing: its changes leave it as a change set.
    void saveEntity(db::EntityPtr const& entity) override;
    void beginTransaction() override {}
    void commitTransaction() override {}
    void rollbackTransaction() override {}
    void pushSignalTag(QString const&, bool) override {}
    void popSignalTag() override {}
    QList<Row> selectRows(QString const& sql, QVariantList const& binds = QVariantList()) override;
    int addChangeListener(ChangeListener) override { return 0; }
    void removeChangeListener(int) override {}

    // Change export into a data set: deleted, created and changed entities of T.
    template <typename T>
    void exportEntityChanges(std::shared_ptr<common::DataSet> const& dataSet)
    {
        const QString name = QString::fromLatin1(T::typeName);
        dataSet->addEntities(toSet(getDeletedEntities(T::staticEntityType, nullptr)), common::DataSet::deletedTag + name);
        dataSet->addEntities(toSet(getNewEntities(T::staticEntityType, nullptr)), common::DataSet::createdTag + name);
        dataSet->addEntities(toSet(getDirtyEntities(T::staticEntityType)), common::DataSet::updatedTag + name);
    }

    // Change export into a data set: deleted, created and updated relations of R,
    // compared with the other manager.
    template <typename R>
    void exportRelationChanges(std::shared_ptr<common::DataSet> const& dataSet)
    {
        if (!otherManager_)
            throw std::runtime_error("There is no other EntityManager!");
        const QString name = QString::fromLatin1(R::typeName);
        QList<InMemoryRelation<R>> deleted = otherManager_->getNewRelations<R>(this);
        QList<InMemoryRelation<R>> created = getNewRelations<R>(nullptr);

        QList<InMemoryRelation<R>> inBoth;
        for (auto const& record : deleted)
            if (created.contains(record))
                inBoth << record;
        for (auto const& record : inBoth) {
            deleted.removeAll(record);
            created.removeAll(record);
        }
        QList<InMemoryRelation<R>> kept;
        for (auto const& record : deleted) {
            const auto base = record.base();
            if (supersededRelations_.contains(base))
                continue;
            bool previousState = false;
            for (auto it = changedRelations_.cbegin(); it != changedRelations_.cend() && !previousState; ++it)
                previousState = it.value() == base;
            if (!previousState)
                kept << record;
        }
        dataSet->addRelations(toRelationWithKeySet<R>(kept), common::DataSet::deletedTag + name);

        QList<InMemoryRelation<R>> fresh;
        for (auto const& record : created)
            if (!changedRelations_.contains(record.base()))
                fresh << record;
        dataSet->addRelations(toRelationWithKeySet<R>(fresh), common::DataSet::createdTag + name);

        QList<InMemoryRelation<R>> updated;
        for (auto const& record : getNewRelations<R>(nullptr))
            if (changedRelations_.contains(record.base()))
                updated << record;
        QSet<common::RelationWithKeys> updates;
        for (auto element : toRelationWithKeySet<R>(updated)) {
            const auto previous = changedRelations_.value(InMemoryBaseRelation{element.fId, element.sId, element.rel});
            element.setOldRelation(common::RelationWithKeys(previous.relation, previous.firstId, previous.secondId));
            updates.insert(element);
        }
        dataSet->addRelations(updates, common::DataSet::updatedTag + name);
    }

    // The relations of R that this manager holds and the other manager lacks or holds
    // between other ends (null: otherManager).
    template <typename R>
    QList<InMemoryRelation<R>> getNewRelations(EntityManager const* other) const
    {
        if (!other)
            other = otherManager_;
        if (!other)
            throw std::runtime_error("There is no other EntityManager!");
        using F = typename InMemoryRelation<R>::First;
        using S = typename InMemoryRelation<R>::Second;
        QList<InMemoryRelation<R>> result;
        const auto byFirst = relationsByEnds_.value(static_cast<int>(R::staticRelationType));
        for (auto f = byFirst.cbegin(); f != byFirst.cend(); ++f) {
            for (auto s = f.value().cbegin(); s != f.value().cend(); ++s) {
                const auto candidates = other->findRelation(static_cast<int>(R::staticRelationType), f.key(), s.key());
                for (auto const& relation : s.value()) {
                    db::RelationPtr match;
                    for (auto const& candidate : candidates)
                        if (*relation == *candidate) {
                            match = candidate;
                            break;
                        }
                    auto first = std::dynamic_pointer_cast<F>(f.key());
                    auto second = std::dynamic_pointer_cast<S>(s.key());
                    auto typed = std::dynamic_pointer_cast<R>(relation);
                    if (!first || !second || !typed)
                        continue;
                    InMemoryRelation<R> record{first, second, typed};
                    const EndPair ends = relationEnds_.value(relation);
                    const bool sameEnds = ends.first == f.key() && ends.second == s.key();
                    if (!match) {
                        if (f.key()->getRelationEndKind() != s.key()->getRelationEndKind() || sameEnds)
                            result << record;
                    } else if (sameEnds && other->relationEnds_.value(match) != ends) {
                        result << record;
                    }
                }
            }
        }
        return result;
    }

    template <typename R>
    static QSet<common::RelationWithKeys> toRelationWithKeySet(QList<InMemoryRelation<R>> records)
    {
        QSet<common::RelationWithKeys> set;
        for (auto const& record : records)
            set.insert(common::RelationWithKeys(record.relation, record.first->getId(), record.second->getId()));
        return set;
    }

    template <typename T>
    std::shared_ptr<T> getById(int id, common::EntityQueryMethod method)
    {
        return std::static_pointer_cast<T>(getById(T::staticEntityType, id, method));
    }

    // Read access to the change state (tests, diagnostics).
    RelationsByEnds const& relationsByEnds() const { return relationsByEnds_; }
    QHash<InMemoryBaseRelation, InMemoryBaseRelation> const& changedRelations() const { return changedRelations_; }
    QHash<InMemoryBaseRelation, InMemoryBaseRelation> const& supersededRelations() const { return supersededRelations_; }

private:
    static common::DataSet::EntitySet toSet(QList<db::EntityPtr> const& list);

    void clear();
    db::EntityPtr insertClone(db::EntityPtr const& entity, bool keepDeleted);
    db::EntityPtr find(db::EntityType type, int id) const;
    void addRelation(int type, db::EntityPtr const& first, db::EntityPtr const& second, db::RelationPtr const& relation);
    void removeRelation(int type, db::EntityPtr const& first, db::EntityPtr const& second, db::RelationPtr const& relation);
    void moveRelation(int type, db::RelationPtr const& relation, db::EntityPtr const& first, db::EntityPtr const& second);
    QList<QPair<EndPair, db::RelationPtr>> relationsOf(int type, db::EntityPtr const& entity, bool asFirst) const;

    QMap<int, QList<db::EntityPtr>> entities_; // per type, in load/creation order
    QHash<QPair<int, int>, db::EntityPtr> byId_;
    QHash<db::Entity const*, QVector<QVariant>> loadedValues_;
    RelationsByEnds relationsByEnds_;
    QMap<db::RelationPtr, EndPair> relationEnds_;
    QHash<InMemoryBaseRelation, InMemoryBaseRelation> changedRelations_;
    QHash<InMemoryBaseRelation, InMemoryBaseRelation> supersededRelations_;
    EntityManager* otherManager_ = nullptr;
    int nextTemporaryId_ = -1;
};

uint qHash(EntityManager::InMemoryBaseRelation const& relation, uint seed = 0);

} // namespace client
} // namespace vantor
