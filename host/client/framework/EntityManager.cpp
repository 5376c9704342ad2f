/*
 * Holds an in-memory copy of a dialog's entities and relations and answers entity-service queries
 * from it. Entities are stored per type in entities_ and by (type, id) in byId_. Relations are
 * indexed by type, first end and second end in relationsByEnds_, and relationEnds_ maps each
 * relation back to its ends. loadedValues_ keeps the field values as they were loaded, so edits
 * can be detected. changedRelations_ and supersededRelations_ record relations moved to new ends.
 * New entities get negative temporary ids counting down from -1. Saving and raw queries throw, so
 * changes leave only through a data set.
 */
#include "host/client/framework/EntityManager.h"

#include "host/core/entity/EntityCatalog.h"

#include <algorithm>

namespace vantor {
namespace client {

namespace {

bool sameRelation(db::RelationPtr const& a, db::RelationPtr const& b)
{
    // Two null relations are equal and a null never equals a non-null; otherwise the relations'
    // own equality decides.
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

} // namespace

bool EntityManager::InMemoryBaseRelation::operator==(InMemoryBaseRelation const& other) const
{
    return firstId == other.firstId && secondId == other.secondId && sameRelation(relation, other.relation);
}

uint qHash(EntityManager::InMemoryBaseRelation const& relation, uint seed)
{
    // Hashes the ids only: secondId 2 and firstId 5 give 2000005 XOR seed. States on the same ends
    // share a bucket, and operator== still tells them apart by the relation's values.
    return (uint(relation.secondId) * 1000000u + uint(relation.firstId)) ^ seed;
}

EntityManager::EntityManager() = default;

EntityManager::~EntityManager()
{
    // Entities outliving the manager must not reach back into it. One that a service
    // took over when it was saved (in process, the same instance) stays with it, also
    // when the service takes it over while the manager lets go.
    for (auto const& list : entities_)
        for (auto const& entity : list)
            entity->detachFrom(weak_from_this());
}

void EntityManager::clear()
{
    for (auto const& list : entities_)
        for (auto const& entity : list)
            entity->detachFrom(weak_from_this());
    entities_.clear();
    byId_.clear();
    loadedValues_.clear();
    relationsByEnds_.clear();
    relationEnds_.clear();
    changedRelations_.clear();
    supersededRelations_.clear();
    // The temporary id counter starts again at -1 for an empty manager.
    nextTemporaryId_ = -1;
}

common::DataSet::EntitySet EntityManager::toSet(QList<db::EntityPtr> const& list)
{
    common::DataSet::EntitySet set;
    for (auto const& entity : list)
        set.insert(entity);
    return set;
}

db::EntityPtr EntityManager::insertClone(db::EntityPtr const& entity, bool keepDeleted)
{
    if (!entity)
        return nullptr;
    const auto key = qMakePair(static_cast<int>(entity->getEntityType()), entity->getId());
    // An entity already held under that type and id is returned as it is, and the incoming values
    // are not copied onto it.
    if (auto present = byId_.value(key))
        return present;
    auto copy = entity->clone();
    // When keepDeleted is false, a deleted source entity arrives here as not deleted.
    if (!keepDeleted)
        copy->setDeleted(false);
    copy->attach(weak_from_this());
    entities_[key.first].append(copy);
    byId_.insert(key, copy);
    // Keeps temporary ids unique: cloning id -4 while the counter is -2 moves the counter to -5,
    // so create() never hands out -4 again.
    if (copy->getId() <= nextTemporaryId_)
        nextTemporaryId_ = copy->getId() - 1;
    return copy;
}

void EntityManager::loadData(std::shared_ptr<common::DataSet> const& dataSet)
{
    // Loading replaces everything held; a null data set leaves the manager empty.
    clear();
    if (!dataSet)
        return;
    const auto entities = dataSet->getEntities();
    for (auto it = entities.cbegin(); it != entities.cend(); ++it) {
        QList<db::EntityPtr> ordered;
        for (auto const& entity : it.value())
            if (entity)
                ordered << entity;
        // Stored entities by id, then new ones in the order they were made.
        std::sort(ordered.begin(), ordered.end(), [](db::EntityPtr const& a, db::EntityPtr const& b) {
            // Positive ids come first in ascending order, and the rest follow in descending order:
            // ids 7, -2, 3, -1 become 3, 7, -1, -2, so -1, made first, comes first.
            const int ia = a->getId(), ib = b->getId();
            if ((ia > 0) != (ib > 0))
                return ia > 0;
            return ia > 0 ? ia < ib : ia > ib;
        });
        for (auto const& entity : ordered) {
            auto copy = insertClone(entity, true);
            // The loaded values are the baseline that getDirtyEntities compares against.
            loadedValues_.insert(copy.get(), copy->fieldValues());
        }
    }
    const auto relations = dataSet->getRelations();
    for (auto it = relations.cbegin(); it != relations.cend(); ++it) {
        auto info = db::EntityCatalog::relationClass(it.key());
        if (!info)
            continue;
        for (auto const& relation : it.value()) {
            // Relations marked deleted in the data set are not loaded.
            if (relation.rel && relation.rel->isDeleted())
                continue;
            auto first = find(info->firstType, relation.fId);
            auto second = find(info->secondType, relation.sId);
            if (!first || !second)
                continue; // an end the data set does not carry
            // A row without its own relation values gets a fresh default relation from the
            // relation class.
            addRelation(static_cast<int>(it.key()), first, second,
                        relation.rel ? relation.rel->cloneRelation() : info->create());
        }
    }
}

void EntityManager::copyData(std::shared_ptr<EntityManager> const& source, bool keepChangeState)
{
    clear();
    // Copying from itself would already have emptied the source in clear(), so the manager is left
    // empty.
    if (!source || source.get() == this)
        return;
    // Maps each source entity's address to its copy, so that relations can be rebuilt between the
    // copies.
    QHash<db::Entity const*, db::EntityPtr> mapped;
    for (auto const& list : source->entities_) {
        for (auto const& entity : list) {
            auto copy = insertClone(entity, keepChangeState);
            mapped.insert(entity.get(), copy);
            // Without keepChangeState the copy's current values become its baseline, so nothing
            // counts as dirty; with it, the source's baseline carries over, and a source entity
            // without one stays without one here.
            if (!keepChangeState)
                loadedValues_.insert(copy.get(), copy->fieldValues());
            else if (source->loadedValues_.contains(entity.get()))
                loadedValues_.insert(copy.get(), source->loadedValues_.value(entity.get()));
        }
    }
    for (auto type = source->relationsByEnds_.cbegin(); type != source->relationsByEnds_.cend(); ++type)
        for (auto f = type.value().cbegin(); f != type.value().cend(); ++f)
            for (auto s = f.value().cbegin(); s != f.value().cend(); ++s)
                for (auto const& relation : s.value())
                    addRelation(type.key(), mapped.value(f.key().get()), mapped.value(s.key().get()),
                                relation->cloneRelation());
    if (keepChangeState) {
        changedRelations_ = source->changedRelations_;
        supersededRelations_ = source->supersededRelations_;
    }
    // The smaller counter wins, so a new entity never takes a temporary id used in either manager.
    nextTemporaryId_ = std::min(nextTemporaryId_, source->nextTemporaryId_);
}

std::shared_ptr<common::DataSet> EntityManager::getDataSetForPersist() const
{
    return std::make_shared<common::DataSet>();
}

db::EntityPtr EntityManager::find(db::EntityType type, int id) const
{
    // Deleted entities are found too; getById filters them out.
    return byId_.value(qMakePair(static_cast<int>(type), id));
}

QList<db::EntityPtr> EntityManager::getNewEntities(db::EntityType type, EntityManager const* other) const
{
    QList<db::EntityPtr> out;
    for (auto const& entity : entities_.value(static_cast<int>(type))) {
        if (entity->isDeleted())
            continue;
        // With another manager, an entity is new when that manager lacks its id; without one, the
        // entity's own isNew flag decides.
        if (other ? !other->find(type, entity->getId()) : entity->isNew())
            out << entity;
    }
    return out;
}

QList<db::EntityPtr> EntityManager::getDirtyEntities(db::EntityType type) const
{
    QList<db::EntityPtr> out;
    for (auto const& entity : entities_.value(static_cast<int>(type))) {
        // New and deleted entities are reported by the other two queries. An entity with no
        // recorded baseline always counts as dirty.
        if (entity->isNew() || entity->isDeleted())
            continue;
        auto base = loadedValues_.find(entity.get());
        if (base == loadedValues_.end() || base.value() != entity->fieldValues())
            out << entity;
    }
    return out;
}

QList<db::EntityPtr> EntityManager::getDeletedEntities(db::EntityType type, EntityManager const* other) const
{
    QList<db::EntityPtr> out;
    // With another manager, each stored, undeleted entity there is reported when it is missing
    // here (as the other manager's object) or marked deleted here (as this manager's object).
    if (other) {
        for (auto const& entity : other->entities_.value(static_cast<int>(type))) {
            if (entity->isDeleted() || entity->isNew())
                continue;
            auto mine = find(type, entity->getId());
            if (!mine)
                out << entity;
            else if (mine->isDeleted())
                out << mine;
        }
        return out;
    }
    for (auto const& entity : entities_.value(static_cast<int>(type)))
        if (entity->isDeleted() && !entity->isNew())
            out << entity;
    return out;
}

bool EntityManager::hasChanges() const
{
    for (auto it = entities_.cbegin(); it != entities_.cend(); ++it) {
        const auto type = static_cast<db::EntityType>(it.key());
        // Stops at the first type with any new, dirty or deleted entity. Relation changes alone do
        // not count.
        if (!getNewEntities(type).isEmpty() || !getDirtyEntities(type).isEmpty() || !getDeletedEntities(type).isEmpty())
            return true;
    }
    return false;
}

QList<db::RelationPtr> EntityManager::findRelation(int relationType, db::EntityPtr const& first,
                                                   db::EntityPtr const& second) const
{
    if (!first || !second)
        return {};
    // The ends are looked up here by type and id, so callers may pass equal entities from another
    // manager.
    auto f = find(first->getEntityType(), first->getId());
    auto s = find(second->getEntityType(), second->getId());
    if (!f || !s)
        return {};
    return relationsByEnds_.value(relationType).value(f).value(s);
}

void EntityManager::deleteEntity(db::EntityPtr const& entity)
{
    if (!entity)
        return;
    // The entity stays in entities_ and byId_ but is marked deleted, and all its relations are
    // dropped.
    entity->setDeleted(true);
    entityDeleted(entity);
}

db::EntityPtr EntityManager::adopt(db::EntityPtr const& entity)
{
    return insertClone(entity, true);
}

QList<db::EntityPtr> EntityManager::getAll(db::EntityType type, common::EntityQueryMethod)
{
    QList<db::EntityPtr> out;
    // The query method is ignored, as in every query here; the answers come from memory.
    for (auto const& entity : entities_.value(static_cast<int>(type)))
        if (!entity->isDeleted())
            out << entity;
    return out;
}

QList<db::EntityPtr> EntityManager::getMany(db::EntityType type, common::Predicate const& predicate,
                                            common::EntityQueryMethod)
{
    QList<db::EntityPtr> out;
    for (auto const& entity : entities_.value(static_cast<int>(type)))
        if (!entity->isDeleted() && predicate.matches(*entity))
            out << entity;
    return out;
}

db::EntityPtr EntityManager::getOne(db::EntityType type, common::Predicate const& predicate,
                                    common::EntityQueryMethod)
{
    for (auto const& entity : entities_.value(static_cast<int>(type)))
        if (!entity->isDeleted() && predicate.matches(*entity))
            return entity;
    return nullptr;
}

db::EntityPtr EntityManager::getById(db::EntityType type, int id, common::EntityQueryMethod)
{
    auto entity = find(type, id);
    return entity && !entity->isDeleted() ? entity : nullptr;
}

db::EntityPtr EntityManager::create(db::EntityType type)
{
    auto entity = db::EntityCatalog::createEntity(type);
    if (!entity)
        return nullptr;
    // Temporary ids count down from the counter: -1, -2, -3 and so on.
    entity->setId(nextTemporaryId_--);
    entity->attach(weak_from_this());
    entities_[static_cast<int>(type)].append(entity);
    byId_.insert(qMakePair(static_cast<int>(type), entity->getId()), entity);
    return entity;
}

int EntityManager::count(db::EntityType type, common::Predicate const& predicate)
{
    return getMany(type, predicate).size();
}

void EntityManager::addRelation(int type, db::EntityPtr const& first, db::EntityPtr const& second,
                                db::RelationPtr const& relation)
{
    if (!first || !second || !relation)
        return;
    // There is no duplicate check here; callers that must avoid one, such as applyLink, compare
    // values first.
    relationsByEnds_[type][first][second].append(relation);
    relationEnds_.insert(relation, EndPair(first, second));
}

void EntityManager::removeRelation(int type, db::EntityPtr const& first, db::EntityPtr const& second,
                                   db::RelationPtr const& relation)
{
    auto byType = relationsByEnds_.find(type);
    if (byType == relationsByEnds_.end())
        return;
    auto byFirst = byType->find(first);
    if (byFirst == byType->end())
        return;
    auto list = byFirst->find(second);
    if (list == byFirst->end())
        return;
    list->removeAll(relation);
    // Emptied inner containers are erased, so relationsByEnds_ keeps no empty entries and
    // entityDeleted() visits only types that still have relations.
    if (list->isEmpty())
        byFirst->erase(list);
    if (byFirst->isEmpty())
        byType->erase(byFirst);
    if (byType->isEmpty())
        relationsByEnds_.erase(byType);
    relationEnds_.remove(relation);
    // A relation that is gone is no longer a changed one.
    for (auto it = changedRelations_.begin(); it != changedRelations_.end();)
        it = it.key().relation == relation ? changedRelations_.erase(it) : std::next(it);
}

QList<QPair<EntityManager::EndPair, db::RelationPtr>> EntityManager::relationsOf(int type, db::EntityPtr const& entity,
                                                                                 bool asFirst) const
{
    QList<QPair<EndPair, db::RelationPtr>> out;
    // asFirst chooses which end must be the given entity; the other end may be any entity.
    const auto byFirst = relationsByEnds_.value(type);
    for (auto f = byFirst.cbegin(); f != byFirst.cend(); ++f) {
        if (asFirst && f.key() != entity)
            continue;
        for (auto s = f.value().cbegin(); s != f.value().cend(); ++s) {
            if (!asFirst && s.key() != entity)
                continue;
            for (auto const& relation : s.value())
                out << qMakePair(EndPair(f.key(), s.key()), relation);
        }
    }
    return out;
}

void EntityManager::moveRelation(int type, db::RelationPtr const& relation, db::EntityPtr const& first,
                                 db::EntityPtr const& second)
{
    // The relation keeps its identity but joins new ends (a replaced access group, a
    // door given to another HFE): recorded as a change of the state loaded, which the
    // export reports as an update with that state as the old relation.
    const EndPair old = relationEnds_.value(relation);
    // oldState is the relation at its current ends, and original is the state as it was before any
    // move.
    const InMemoryBaseRelation oldState{old.first->getId(), old.second->getId(), relation};
    InMemoryBaseRelation original = oldState;
    bool wasChanged = false;
    // A relation moved before already has a recorded original. Keeping that one means that moving
    // from A to B and then to C reports a single change from A.
    for (auto it = changedRelations_.cbegin(); it != changedRelations_.cend(); ++it)
        if (it.key().relation == relation) {
            original = it.value();
            wasChanged = true;
            break;
        }
    // Only a state the other manager holds can be replaced in place; a relation made
    // in this manager is simply dropped and made again.
    bool stored = false;
    // Without a change record, the move is recorded only when the other manager holds an equal
    // relation on the old ends.
    if (otherManager_ && !wasChanged)
        for (auto const& candidate : otherManager_->findRelation(type, old.first, old.second))
            stored = stored || *candidate == *relation;
    // The moved relation is a new object: removeRelation drops any record keyed by the old one,
    // and the record is made again below under the clone.
    auto moved = relation->cloneRelation();
    removeRelation(type, old.first, old.second, relation);
    addRelation(type, first, second, moved);
    // A relation made in this manager and never moved before leaves no record.
    if (!wasChanged && !stored)
        return;
    if (wasChanged)
        supersededRelations_.insert(oldState, original);
    const InMemoryBaseRelation now{first->getId(), second->getId(), moved};
    // Moving back to the original ends with equal values records nothing: for example, moving from
    // (1,2) to (3,2) and back to (1,2).
    if (!(now == original))
        changedRelations_.insert(now, original);
}

QList<common::IEntityService::RelatedRow> EntityManager::getRelated(db::RelationType type, db::EntityType fromType,
                                                                    int fromId, bool fromIsFirst,
                                                                    common::EntityQueryMethod)
{
    QList<RelatedRow> rows;
    auto entity = find(fromType, fromId);
    if (!entity)
        return rows;
    for (auto const& row : relationsOf(static_cast<int>(type), entity, fromIsFirst)) {
        // The row's other end is whichever end the query did not start from.
        auto other = fromIsFirst ? row.first.second : row.first.first;
        if (!other->isDeleted())
            rows << qMakePair(other, row.second);
    }
    // In id order, as the database answers, whatever the objects' addresses; entities
    // not stored yet follow in the order they were made.
    std::stable_sort(rows.begin(), rows.end(), [](RelatedRow const& a, RelatedRow const& b) {
        const int x = a.first->getId(), y = b.first->getId();
        if ((x > 0) != (y > 0))
            return x > 0;
        return x > 0 ? x < y : x > y;
    });
    return rows;
}

bool EntityManager::applyLink(db::EntityPtr const& entity, db::Entity::PendingLink const& link)
{
    auto info = db::EntityCatalog::relationClass(link.type);
    // The entity must be the very object this manager holds under its id, not a copy.
    if (!info || !entity || find(entity->getEntityType(), entity->getId()) != entity)
        return false;
    const int type = static_cast<int>(link.type);
    // A link without another end removes every relation of this type in which the entity is on the
    // given end.
    if (!link.other) {
        for (auto const& row : relationsOf(type, entity, link.thisIsFirst))
            removeRelation(type, row.first.first, row.first.second, row.second);
        return true;
    }
    auto other = find(link.other->getEntityType(), link.other->getId());
    // An end this manager does not hold yet is cloned in.
    if (!other)
        other = adopt(link.other);
    auto first = link.thisIsFirst ? entity : other;
    auto second = link.thisIsFirst ? other : entity;
    auto relation = link.relation ? link.relation->cloneRelation() : info->create();

    // An equal relation already joining these ends makes the call succeed without any change.
    for (auto const& present : relationsByEnds_.value(type).value(first).value(second))
        if (*present == *relation)
            return true; // already linked so

    QList<QPair<EndPair, db::RelationPtr>> conflicting;
    // A relation class that allows one relation per first end, or per second end, makes the
    // existing relations at that end conflicts; the contains() check lists a relation found at
    // both ends only once.
    if (info->uniqueFirst)
        conflicting << relationsOf(type, first, true);
    if (info->uniqueSecond)
        for (auto const& row : relationsOf(type, second, false))
            if (!conflicting.contains(row))
                conflicting << row;
    // A single conflict with equal values is moved to the new ends instead of being removed and
    // added, so the export sees it as an update.
    if (conflicting.size() == 1 && *conflicting.first().second == *relation) {
        moveRelation(type, conflicting.first().second, first, second);
        return true;
    }
    for (auto const& row : conflicting)
        removeRelation(type, row.first.first, row.first.second, row.second);
    addRelation(type, first, second, relation);
    return true;
}

void EntityManager::entityDeleted(db::EntityPtr const& entity)
{
    if (!entity)
        return;
    // The types are copied first, because removeRelation erases a type once it has no relations
    // left.
    const auto types = relationsByEnds_.keys();
    for (int type : types) {
        for (bool asFirst : {true, false})
            for (auto const& row : relationsOf(type, entity, asFirst))
                removeRelation(type, row.first.first, row.first.second, row.second);
    }
}

void EntityManager::link(db::RelationType type, int firstId, int secondId, db::Relation const* values)
{
    auto info = db::EntityCatalog::relationClass(type);
    // An unknown relation type or a missing end throws, so the caller learns that nothing was
    // linked.
    if (!info)
        throw std::invalid_argument("Unknown relation type.");
    auto first = find(info->firstType, firstId);
    auto second = find(info->secondType, secondId);
    if (!first || !second)
        throw std::runtime_error("A link refers to an entity the entity manager does not hold.");
    applyLink(first, db::Entity::PendingLink{type, true, second, values ? values->cloneRelation() : info->create()});
}

void EntityManager::unlink(db::RelationType type, int firstId, int secondId)
{
    auto info = db::EntityCatalog::relationClass(type);
    if (!info)
        throw std::invalid_argument("Unknown relation type.");
    auto first = find(info->firstType, firstId);
    auto second = find(info->secondType, secondId);
    // The list is a copy, so removing relations while iterating is sound. Ends that are not held
    // give an empty list, and nothing is removed.
    for (auto const& relation : relationsByEnds_.value(static_cast<int>(type)).value(first).value(second))
        removeRelation(static_cast<int>(type), first, second, relation);
}

void EntityManager::saveEntity(db::EntityPtr const&)
{
    // Saving always throws; a dialog saves by exporting these changes into a data set instead.
    throw std::logic_error("An entity manager stores nothing: export its changes into a data set.");
}

QList<common::IEntityService::Row> EntityManager::selectRows(QString const&, QVariantList const&)
{
    throw std::logic_error("An entity manager has no database to query.");
}

} // namespace client
} // namespace vantor
