#pragma once

#include "host/core/db/EntityType.h"
#include "host/core/db/RelationType.h"
#include "host/core/entity/EntityField.h"
#include "host/core/entity/QueryTypes.h"
#include "host/core/entity/Relation.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <mutex>
#include <type_traits>

namespace cereal {
class JSONOutputArchive;
class JSONInputArchive;
} // namespace cereal

namespace vantor {
namespace common {
class IEntityService;
}

namespace db {

// A host database entity: an id, the field values of its class and the entity service
// it belongs to. An id of 0 or below marks an entity not stored yet (create() hands out
// negative temporary ids, which change-set relations may refer to). Field access is
// thread-safe; one instance stands for one stored entity within a service.
class Entity : public std::enable_shared_from_this<Entity>
{
public:
    explicit Entity(int fieldCount);
    virtual ~Entity();

    Entity(Entity const&) = delete;
    Entity& operator=(Entity const&) = delete;

    virtual EntityType getEntityType() const = 0;
    virtual QString getTypeName() const = 0;
    virtual FieldList const& getFields() const = 0;
    // The kind by which ends of relations are compared: the entity type. Not named
    // getKind: a "Kind" field's accessor (doors have one) would silently override it.
    virtual int getRelationEndKind() const { return static_cast<int>(getEntityType()); }
    // Post-creation operation: called by whoever had the entity service create() it.
    virtual void postCreate();

    int getId() const;
    void setId(int id);
    bool isNew() const { return getId() <= 0; }
    // Stored in the database (the opposite of isNew()).
    bool isPersistent() const { return !isNew(); }

    // When the entity was retired while its row is kept (guest types); null for an
    // entity in use and for every class without such a time.
    virtual QDateTime getDeletedTime() const { return QDateTime(); }

    // A detached copy: same type, id, field values and deleted mark; no links.
    std::shared_ptr<Entity> clone() const;

    // The entity's delete operation: marks it deleted and tells the entity service it
    // belongs to (an entity manager then drops the entity's relations).
    void markDeleted();

    // An entity marked deleted asks the change-set saver (or save()) to remove it.
    bool isDeleted() const;
    void setDeleted(bool deleted);

    QVariant fieldValue(int index) const;
    void setFieldValue(int index, QVariant const& value);
    QVariant fieldValue(QString const& name) const;
    bool setFieldValue(QString const& name, QVariant const& value);
    QVector<QVariant> fieldValues() const;
    void assignFieldValues(QVector<QVariant> const& values);

    // Stores the entity's changes (insert, update, or delete when marked deleted),
    // together with the links set on it. Throws when not attached to a service.
    void save();

    std::shared_ptr<common::IEntityService> getEntityService() const;
    void attach(std::weak_ptr<common::IEntityService> service);
    // Lets go of its service only while that is still `service` (the same owner, also
    // once it is gone), in one step: a service that took the entity over keeps it.
    void detachFrom(std::weak_ptr<common::IEntityService> const& service);

    // The entity's own JSON members (inside the object its caller opened): "id",
    // "deleted" (only when marked), then every field under its name (null when
    // unset). Reading takes the members in any order and skips unknown ones.
    void save(cereal::JSONOutputArchive& archive) const;
    void load(cereal::JSONInputArchive& archive);

    // Links set on the entity, stored by save(): (relation type, entity is first end,
    // other end (null: remove the link), relation values).
    struct PendingLink {
        RelationType type;
        bool thisIsFirst;
        std::shared_ptr<Entity> other;
        std::shared_ptr<Relation> relation;
    };
    QList<PendingLink> takePendingLinks();

protected:
    QList<QPair<std::shared_ptr<Entity>, std::shared_ptr<Relation>>> relatedRows(
        RelationType type, bool thisIsFirst, common::EntityQueryMethod method) const;
    void setRelated(RelationType type, bool thisIsFirst, std::shared_ptr<Entity> other,
                    std::shared_ptr<Relation> relation);

    template <typename Other, typename Rel, bool WithRelation>
    auto relatedMany(bool thisIsFirst, common::EntityQueryMethod method) const
    {
        auto rows = relatedRows(Rel::staticRelationType, thisIsFirst, method);
        if constexpr (WithRelation) {
            QList<QPair<std::shared_ptr<Other>, std::shared_ptr<Rel>>> out;
            for (auto const& row : rows)
                out << qMakePair(std::static_pointer_cast<Other>(row.first), std::static_pointer_cast<Rel>(row.second));
            return out;
        } else {
            QList<std::shared_ptr<Other>> out;
            for (auto const& row : rows)
                out << std::static_pointer_cast<Other>(row.first);
            return out;
        }
    }

    template <typename Other, typename Rel, bool WithRelation>
    auto relatedOne(bool thisIsFirst, common::EntityQueryMethod method) const
    {
        auto rows = relatedMany<Other, Rel, WithRelation>(thisIsFirst, method);
        if constexpr (WithRelation) {
            return rows.isEmpty() ? QPair<std::shared_ptr<Other>, std::shared_ptr<Rel>>() : rows.first();
        } else {
            return rows.isEmpty() ? std::shared_ptr<Other>() : rows.first();
        }
    }

private:
    mutable std::mutex mutex_;
    int id_ = 0;
    bool deleted_ = false;
    QVector<QVariant> values_;
    QList<PendingLink> pendingLinks_;
    std::weak_ptr<common::IEntityService> service_;
};

using EntityPtr = std::shared_ptr<Entity>;

// Qt's pointer hash for shared entity pointers: a set of entities holds objects.
template <typename T, typename = std::enable_if_t<std::is_base_of<Entity, T>::value>>
inline uint qHash(std::shared_ptr<T> const& entity, uint seed = 0)
{
    return ::qHash(static_cast<void const*>(entity.get()), seed);
}

} // namespace db
} // namespace vantor

#define VANTOR_ENTITY_FIELD_INDEX(name, type) name##Index,
#define VANTOR_ENTITY_FIELD_INFO(name, type) ::vantor::db::FieldInfo{#name, qMetaTypeId<type>()},
#define VANTOR_ENTITY_FIELD_ACCESSORS(name, type)                                                  \
    static constexpr ::vantor::db::EntityField name{staticEntityType, name##Index, #name};         \
    type get##name() const { return fieldValue(name##Index).value<type>(); }                        \
    void set##name(type const& v) { setFieldValue(name##Index, QVariant::fromValue(v)); }

// The common body of an entity class: type, name, field list, factory and accessors
// (getX/setX for every field X, and the predicate fields Id and X).
#define VANTOR_ENTITY_BODY(Class, FIELDS)                                                          \
public:                                                                                            \
    enum FieldIndex : int { FIELDS(VANTOR_ENTITY_FIELD_INDEX) FieldCount };                        \
    static constexpr const char* typeName = #Class;                                                \
    static constexpr ::vantor::db::EntityType staticEntityType = ::vantor::db::EntityType::Class;  \
    static constexpr ::vantor::db::EntityField Id{staticEntityType, -1, "Id"};                     \
    static ::vantor::db::FieldList const& fieldList()                                              \
    {                                                                                              \
        static const ::vantor::db::FieldList list{FIELDS(VANTOR_ENTITY_FIELD_INFO)};               \
        return list;                                                                               \
    }                                                                                              \
    Class() : ::vantor::db::Entity(FieldCount) {}                                                  \
    ::vantor::db::EntityType getEntityType() const override { return staticEntityType; }           \
    QString getTypeName() const override { return QString::fromLatin1(typeName); }                \
    ::vantor::db::FieldList const& getFields() const override { return fieldList(); }              \
    FIELDS(VANTOR_ENTITY_FIELD_ACCESSORS)

#define VANTOR_DEFAULT_QUERY ::vantor::common::EntityQueryMethod::Database
