/*
 * Holds a change set of entities and relations grouped by type behind one mutex, plus a random
 * token; the getters copy the content out whole. A DataSaver, obtained from getSaver, keeps the
 * set by shared pointer. Its save() writes the selected types through the entity service in one
 * transaction and turns the temporary ids (0 or below) of new entities into stored ids, which the
 * set remembers for later savers. save and load map the set to and from cereal JSON with type maps
 * keyed by type name, and the free cereal::load makes repeated references to one data set resolve
 * to one object.
 */
#include "host/core/services/DataSet.h"

#include "host/core/entity/EntityCatalog.h"
#include "host/core/entity/EntityJson.h"
#include "host/core/services/IEntityService.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vantor {
namespace common {

const QString DataSet::createdTag = QStringLiteral("created:");
const QString DataSet::updatedTag = QStringLiteral("updated:");
const QString DataSet::deletedTag = QStringLiteral("deleted:");

// Each new set gets a fresh random token; a copy keeps the token of its source.
DataSet::DataSet() : token_(QUuid::createUuid()) {}

DataSet::~DataSet() = default;

// Only the source is locked while it is read. storedIds_ is not copied, so a copy starts with no
// record of ids stored by earlier savers. The entity pointers are copied, so both sets share the
// same entity objects.
DataSet::DataSet(DataSet const& other)
    : ICloneable<DataSet>(), std::enable_shared_from_this<DataSet>()
{
    std::lock_guard<std::mutex> lock(other.mutex_);
    token_ = other.token_;
    entities_ = other.entities_;
    relations_ = other.relations_;
}

std::shared_ptr<DataSet> DataSet::clone() const
{
    return std::make_shared<DataSet>(*this);
}

QUuid DataSet::getToken() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return token_;
}

void DataSet::setToken(QUuid const& token)
{
    std::lock_guard<std::mutex> lock(mutex_);
    token_ = token;
}

void DataSet::addEntities(EntitySet const& entities, QString const& tag)
{
    // The check uses startsWith, so "deleted:" followed by a type name counts as well. An empty
    // tag, createdTag and updatedTag all add the entities unchanged.
    const bool deleted = tag.startsWith(deletedTag);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto const& entity : entities) {
        if (!entity)
            continue;
        // The flag is set on the shared entity object itself, so every holder of that pointer sees
        // it as deleted. Relations, by contrast, are cloned before they are marked (see
        // addRelations).
        if (deleted)
            entity->setDeleted(true);
        // Each entity is filed under its own type, whatever set it came in. The QSet compares
        // shared pointers, so the same object added twice is kept once.
        entities_[entity->getEntityType()].insert(entity);
    }
}

void DataSet::addEntities(EntityMap const& entities)
{
    for (auto it = entities.cbegin(); it != entities.cend(); ++it) {
        // The default tag marks nothing deleted. This call takes mutex_ itself, and mutex_ is not
        // recursive, so the lock for the empty-type step below is taken only after the call
        // returns.
        addEntities(it.value());
        // A type named with an empty set is still present.
        std::lock_guard<std::mutex> lock(mutex_);
        // An Invalid key is not kept even as an empty set. The entities under it are still filed
        // by their own types in the call above.
        if (it.key() != db::EntityType::Invalid && !entities_.contains(it.key()))
            entities_.insert(it.key(), EntitySet());
    }
}

void DataSet::addRelations(RelationSet const& relations, QString const& tag)
{
    const bool deleted = tag.startsWith(deletedTag);
    std::lock_guard<std::mutex> lock(mutex_);
    // The relation is taken by value, so replacing rel with a clone below leaves the caller's set
    // and its relation object unchanged.
    for (auto relation : relations) {
        if (!relation.rel)
            continue;
        if (deleted) {
            // The clone is what gets marked deleted, so other holders of the original relation
            // object keep it undeleted.
            relation.rel = relation.rel->cloneRelation();
            relation.rel->setDeleted(true);
        }
        relations_[relation.rel->getRelationType()].insert(relation);
    }
}

void DataSet::addRelations(RelationMap const& relations)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = relations.cbegin(); it != relations.cend(); ++it) {
        if (it.key() != db::RelationType::Invalid && !relations_.contains(it.key()))
            relations_.insert(it.key(), RelationSet());
        for (auto const& relation : it.value()) {
            // The type comes from the relation object when one is present. For example, an entry
            // under key A whose rel reports type B is filed under B. A keyless entry stays under
            // A, and it is dropped only when A is Invalid.
            const db::RelationType type = relation.rel ? relation.rel->getRelationType() : it.key();
            if (type != db::RelationType::Invalid)
                relations_[type].insert(relation);
        }
    }
}

DataSet::EntityMap DataSet::getEntities() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is taken under the lock, so the caller gets a snapshot that later adds do not
    // change.
    return entities_;
}

DataSet::EntitySet DataSet::getEntities(db::EntityType type) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entities_.value(type);
}

DataSet::RelationMap DataSet::getRelations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return relations_;
}

DataSet::RelationSet DataSet::getRelations(db::RelationType type) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return relations_.value(type);
}

bool DataSet::isEmpty() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entities_.isEmpty() && relations_.isEmpty();
}

QList<std::shared_ptr<db::Entity>> DataSet::filterCreated(db::EntityType type) const
{
    QList<std::shared_ptr<db::Entity>> created;
    // Entities are read through getEntities(type), which returns a snapshot, so mutex_ is not held
    // while the loop runs.
    for (auto const& entity : getEntities(type))
        if (entity->isNew() && !entity->isDeleted())
            created << entity;
    // The sort is by descending id: temporary ids -1, -2 and -3 come out in the order -1, -2, -3,
    // which is the same order the saver uses for creation.
    std::sort(created.begin(), created.end(), [](auto const& a, auto const& b) { return a->getId() > b->getId(); });
    return created;
}

DataSet::DataSaver DataSet::getSaver(std::shared_ptr<IEntityService> entityService) const
{
    std::shared_ptr<DataSet const> self;
    try {
        // shared_from_this throws bad_weak_ptr when the set is not owned by a shared_ptr. In that
        // case the saver works on a copy, and any stored ids it notes go to that copy, not to this
        // set.
        self = shared_from_this();
    } catch (std::bad_weak_ptr const&) {
        self = std::make_shared<DataSet>(*this);
    }
    return DataSaver(self, std::move(entityService));
}

DataSet::DataSaver::DataSaver(std::shared_ptr<DataSet const> dataSet, std::shared_ptr<IEntityService> entityService)
    : dataSet_(std::move(dataSet)), entityService_(std::move(entityService))
{
    // The check is made here so that a saver can never exist without a service to write through.
    if (!entityService_)
        throw std::invalid_argument("A data-set saver needs an entity service.");
}

DataSet::DataSaver& DataSet::DataSaver::entities(QList<db::EntityType> const& types, AllowedOperations operations)
{
    // Selections are appended, not merged. A type selected twice is processed twice, and types are
    // processed in the order they were selected.
    for (auto type : types)
        entityTypes_ << qMakePair(type, operations);
    return *this;
}

DataSet::DataSaver& DataSet::DataSaver::relations(QList<db::RelationType> const& types, AllowedOperations operations)
{
    for (auto type : types)
        relationTypes_ << qMakePair(type, operations);
    return *this;
}

void DataSet::DataSaver::save()
{
    // For example, a Person created with temporary id -3 and stored as 17 gives the entry (Person,
    // -3) -> 17.
    QHash<QPair<int, int>, int> newIds; // (entity type, temporary id) -> stored id
    // A positive id is already a stored id. An id of 0 or below is looked up first among the
    // entities this save created and then among those earlier saves of the same set noted. If
    // neither knows it, the whole save fails.
    auto resolve = [&newIds, this](db::EntityType type, int id) {
        if (id > 0)
            return id;
        int stored = newIds.value(qMakePair(static_cast<int>(type), id), 0);
        if (stored <= 0)
            stored = dataSet_->storedId(type, id);
        if (stored <= 0)
            throw std::runtime_error(QStringLiteral("A relation refers to a %1 that is not stored.")
                                         .arg(db::toString(type))
                                         .toStdString());
        return stored;
    };

    // saveEntity opens its own frame, which the service nests inside this transaction as a
    // savepoint, so a failure anywhere here can undo everything.
    entityService_->beginTransaction();
    try {
        for (auto const& selection : entityTypes_) {
            QList<std::shared_ptr<db::Entity>> ordered;
            for (auto const& entity : dataSet_->getEntities(selection.first))
                if (entity)
                    ordered << entity;
            // Deletions, then updates, then creations; each in id order.
            auto rank = [](std::shared_ptr<db::Entity> const& e) { return e->isDeleted() ? 0 : (e->isNew() ? 2 : 1); };
            std::sort(ordered.begin(), ordered.end(), [&](auto const& a, auto const& b) {
                const int ra = rank(a), rb = rank(b);
                // For example, deleted ids 4 and 9 come first as 4, 9. Updated ids 2 and 7 follow
                // as 2, 7. New ids -1 and -2 come last as -1, -2, so they are created in the order
                // of their temporary ids.
                return ra != rb ? ra < rb : (ra == 2 ? a->getId() > b->getId() : a->getId() < b->getId());
            });
            for (auto const& entity : ordered) {
                if (entity->isDeleted()) {
                    if (!entity->isNew() && selection.second.allows(AllowedOperations::Delete))
                        entityService_->saveEntity(entity);
                } else if (entity->isNew()) {
                    if (!selection.second.allows(AllowedOperations::Create))
                        continue;
                    // The temporary id has to be read before saveEntity replaces it with the
                    // stored one.
                    const int temporary = entity->getId();
                    entityService_->saveEntity(entity);
                    // The key uses the selection's type, which is the type the entity was filed
                    // under in the set.
                    newIds.insert(qMakePair(static_cast<int>(selection.first), temporary), entity->getId());
                } else if (selection.second.allows(AllowedOperations::Update)) {
                    entityService_->saveEntity(entity);
                }
            }
        }
        for (auto const& selection : relationTypes_) {
            // The relation class supplies the entity types of both ends, which resolve needs in
            // order to map temporary ids.
            auto info = db::EntityCatalog::relationClass(selection.first);
            if (!info)
                throw std::runtime_error(QStringLiteral("The relation type %1 is not known.")
                                             .arg(static_cast<int>(selection.first))
                                             .toStdString());
            // A QSet's values come in no defined order, and stable_sort keeps that order within
            // the unlink group and within the link group.
            QList<RelationWithKeys> ordered = dataSet_->getRelations(selection.first).values();
            // Unlinks before links, so that moving a link works in one set.
            std::stable_sort(ordered.begin(), ordered.end(), [](auto const& a, auto const& b) {
                // true compares greater than false, so deleted relations sort to the front.
                return (a.rel && a.rel->isDeleted()) > (b.rel && b.rel->isDeleted());
            });
            const bool mayLink = selection.second.allows(AllowedOperations::Link);
            const bool mayUnlink = selection.second.allows(AllowedOperations::Unlink);
            for (auto const& relation : ordered) {
                // Both ends are resolved before the deleted check. An unresolvable end therefore
                // fails the save even for an unlink, or when the operation is not allowed.
                const int first = resolve(info->firstType, relation.fId);
                const int second = resolve(info->secondType, relation.sId);
                if (relation.rel && relation.rel->isDeleted()) {
                    if (mayUnlink)
                        entityService_->unlink(selection.first, first, second);
                    continue;
                }
                // Replacing an earlier state needs both Unlink and Update. The old pair is removed
                // before the new one is inserted, so a link moved to other ends does not leave the
                // old row behind.
                if (relation.oldRel && mayUnlink && selection.second.allows(AllowedOperations::Update))
                    entityService_->unlink(selection.first, resolve(info->firstType, relation.oldRel->fId),
                                           resolve(info->secondType, relation.oldRel->sId));
                if (mayLink)
                    entityService_->link(selection.first, first, second, relation.rel.get());
            }
        }
    } catch (...) {
        // The exception propagates before the loop below runs, so no ids from a failed save are
        // noted in the set.
        entityService_->rollbackTransaction();
        throw;
    }
    entityService_->commitTransaction();
    // Ids are noted only after the commit succeeds, so a later saver never resolves to rows that
    // were rolled back.
    for (auto it = newIds.cbegin(); it != newIds.cend(); ++it)
        dataSet_->noteStoredId(static_cast<db::EntityType>(it.key().first), it.key().second, it.value());
}

// The method is const, and storedIds_ is mutable, because the saver holds the set as a const
// pointer.
void DataSet::noteStoredId(db::EntityType type, int temporaryId, int storedId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    storedIds_.insert(qMakePair(static_cast<int>(type), temporaryId), storedId);
}

int DataSet::storedId(db::EntityType type, int temporaryId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return storedIds_.value(qMakePair(static_cast<int>(type), temporaryId), 0);
}

namespace {

// Writes a type map: one member per distinct type, ascending, named by the type's
// name, holding an array of the type's set.
template <typename Map, typename WriteElement>
void saveTypeMap(cereal::JSONOutputArchive& archive, char const* memberName, Map const& map, WriteElement write)
{
    archive.setNextName(memberName);
    archive.startNode();
    for (auto it = map.constBegin(); it != map.constEnd();) {
        const auto type = it.key();
        // The inner loop steps past every entry with the same key, since a map filled with
        // insertMulti can hold several. Each type is therefore written as one member.
        while (it != map.constEnd() && !(type < it.key()))
            ++it;
        // Members are named by the type's name string, so loading needs the matching
        // string-to-type conversion.
        const std::string name = db::toString(type).toStdString();
        archive.setNextName(name.c_str());
        archive.startNode();
        archive.makeArray();
        for (auto const& element : map.value(type))
            write(element);
        archive.finishNode();
    }
    archive.finishNode();
}

// Reads a type map from the member the archive is on. An array reads as no types;
// each type member must hold an array, each element is read by `read`.
template <typename Map, typename Convert, typename ReadElement>
Map loadTypeMap(cereal::JSONInputArchive& archive, char const* kind, Convert convert, ReadElement read)
{
    using Set = typename Map::mapped_type;
    using Element = typename Set::value_type;
    Map map;
    // The archive is moved into the member's node; getNodeName returns null once no member is
    // left.
    archive.startNode();
    while (char const* memberName = archive.getNodeName()) {
        const std::string name(memberName);
        archive.startNode();
        cereal::size_type size = 0;
        // loadSize reads the length of the array node that was just entered.
        archive.loadSize(size);
        QList<Element> list;
        for (cereal::size_type i = 0; i < size; ++i)
            list << read();
        archive.finishNode();
        // The name is converted only after the elements have been read, so the archive has already
        // left the type's node when an unknown name throws.
        const auto type = convert(QString::fromUtf8(name.data(), int(name.size())));
        // A name that converts to 0 is rejected as naming no type of this kind.
        if (static_cast<int>(type) == 0)
            throw cereal::Exception(std::string("Unknown ") + kind + " type \"" + name + "\" in a change set.");
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        map.insertMulti(type, Set(list.begin(), list.end()));
        QT_WARNING_POP
    }
    archive.finishNode();
    return map;
}

} // namespace

void DataSet::save(cereal::JSONOutputArchive& archive) const
{
    // The content is copied under the lock and written after it is released, so the archive's
    // callbacks never run while mutex_ is held.
    QUuid token;
    EntityMap entities;
    RelationMap relations;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        token = token_;
        entities = entities_;
        relations = relations_;
    }
    // The token is written as QUuid's string form, which load turns back into a QUuid.
    archive(cereal::make_nvp("token", token.toString().toStdString()));
    saveTypeMap(archive, "entities", entities, [&archive](std::shared_ptr<db::Entity> const& entity) { archive(entity); });
    saveTypeMap(archive, "relations", relations, [&archive](RelationWithKeys const& relation) { archive(relation); });
}

void DataSet::load(cereal::JSONInputArchive& archive)
{
    // Members may come in any order. Each one read moves the archive on to the next member, and a
    // null name means the object has ended.
    while (char const* memberName = archive.getNodeName()) {
        if (std::strcmp(memberName, "token") == 0) {
            std::string text;
            archive.loadValue(text);
            // Text that QUuid cannot parse gives a null token rather than an error.
            setToken(QUuid(QString::fromUtf8(text.data(), int(text.size()))));
        } else if (std::strcmp(memberName, "entities") == 0) {
            addEntities(loadTypeMap<EntityMap>(archive, "entity", &db::stringToEntityType, [&archive]() {
                archive.startNode();
                // Each entity frame is read inside its own node of the type's array.
                auto entity = db::json::loadEntityFrame(archive);
                archive.finishNode();
                return entity;
            }));
        } else if (std::strcmp(memberName, "relations") == 0) {
            addRelations(loadTypeMap<RelationMap>(archive, "relation", &db::stringToRelationType, [&archive]() {
                RelationWithKeys relation;
                archive(relation);
                return relation;
            }));
        } else {
            // An unknown member stops the reading without being consumed, so the caller can still
            // read it.
            break;
        }
    }
}

} // namespace common
} // namespace vantor

namespace cereal {

void load(JSONInputArchive& archive, memory_detail::PtrWrapper<std::shared_ptr<vantor::common::DataSet>&>& wrapper)
{
    using vantor::db::json::PointerKind;
    std::uint32_t id = 0;
    archive(make_nvp("id", id));
    // The high bit marks the first occurrence of a pointer, which carries the data; an id without
    // it refers back to an earlier occurrence.
    if (id & detail::msb_32bit) {
        auto dataSet = std::make_shared<vantor::common::DataSet>();
        // The new set is registered under its id before its content is read, so later frames with
        // the same id get this object.
        vantor::db::json::registerPointer(archive, id, PointerKind::DataSet, dataSet);
        wrapper.ptr = dataSet;
        archive.setNextName("data");
        archive.startNode();
        dataSet->load(archive);
        archive.finishNode();
    } else {
        // rememberedPointer is looked up with PointerKind::DataSet, so the id has to name a data
        // set read earlier in the document.
        wrapper.ptr = std::static_pointer_cast<vantor::common::DataSet>(
            vantor::db::json::rememberedPointer(archive, id, PointerKind::DataSet));
    }
}

} // namespace cereal
