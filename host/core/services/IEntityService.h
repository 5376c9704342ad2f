#pragma once

#include "host/core/db/EntityType.h"
#include "host/core/db/RelationType.h"
#include "host/core/entity/Entity.h"
#include "host/core/entity/Predicate.h"
#include "host/core/entity/QueryTypes.h"
#include "host/core/entity/Relation.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>

namespace vantor {
namespace common {

// The host's entity service: queries, creation and storage of entities and their
// links. Results come in id order, one instance per entity (an identity map).
// Shareable from itself; entities keep a weak reference to it.
class IEntityService : public std::enable_shared_from_this<IEntityService>
{
public:
    using Row = QVector<QVariant>;
    using RelatedRow = QPair<db::EntityPtr, db::RelationPtr>;
    using ChangeListener = std::function<void(db::EntityType, QList<int> const&)>;

    virtual ~IEntityService();

    virtual QList<db::EntityPtr> getAll(db::EntityType type, EntityQueryMethod method = EntityQueryMethod::Database) = 0;
    virtual QList<db::EntityPtr> getMany(db::EntityType type, Predicate const& predicate,
                                         EntityQueryMethod method = EntityQueryMethod::Database) = 0;
    // The first match in id order; null when none.
    virtual db::EntityPtr getOne(db::EntityType type, Predicate const& predicate,
                                 EntityQueryMethod method = EntityQueryMethod::Database) = 0;
    // Null when there is no such entity.
    virtual db::EntityPtr getById(db::EntityType type, int id, EntityQueryMethod method = EntityQueryMethod::Database) = 0;
    // A new entity of the type, not stored yet (a negative temporary id); the caller
    // calls its postCreate() and save(). Null for a type without a class.
    virtual db::EntityPtr create(db::EntityType type) = 0;
    virtual bool usesCompanyAdminQuery() const = 0;

    // Storage (Entity::save, the change-set saver).
    virtual void saveEntity(db::EntityPtr const& entity) = 0;
    virtual QList<RelatedRow> getRelated(db::RelationType type, db::EntityType fromType, int fromId, bool fromIsFirst,
                                         EntityQueryMethod method = EntityQueryMethod::Database) = 0;
    virtual void link(db::RelationType type, int firstId, int secondId, db::Relation const* values) = 0;
    virtual void unlink(db::RelationType type, int firstId, int secondId) = 0;

    // Links set on one of the service's entities (Entity::setRelated). A service that
    // holds links in memory applies the link and returns true; the default keeps it
    // pending until the entity is saved.
    virtual bool applyLink(db::EntityPtr const& entity, db::Entity::PendingLink const& link)
    {
        Q_UNUSED(entity);
        Q_UNUSED(link);
        return false;
    }
    // Called by Entity::markDeleted for one of the service's entities.
    virtual void entityDeleted(db::EntityPtr const& entity) { Q_UNUSED(entity); }

    // Transactions, nested by savepoints; held by one thread at a time
    // (TransactionLock). Other threads' database work waits meanwhile.
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;

    // Attribution of changes made meanwhile by the calling thread (SignalTagLock).
    // silent: those changes raise no change notifications.
    virtual void pushSignalTag(QString const& userName, bool silent) = 0;
    virtual void popSignalTag() = 0;

    // Reads for the host's query classes (SQL text of the host only; values bound).
    virtual QList<Row> selectRows(QString const& sql, QVariantList const& binds = QVariantList()) = 0;

    // Called after a commit with the ids of the entities of one type stored in it.
    virtual int addChangeListener(ChangeListener listener) = 0;
    virtual void removeChangeListener(int id) = 0;

    template <typename E>
    QList<std::shared_ptr<E>> getAll(EntityQueryMethod method = EntityQueryMethod::Database)
    {
        return upcastEntities<E>(getAll(E::staticEntityType, method));
    }
    template <typename E>
    QList<std::shared_ptr<E>> getMany(SubjectPredicate<E> const& predicate,
                                      EntityQueryMethod method = EntityQueryMethod::Database)
    {
        return upcastEntities<E>(getMany(E::staticEntityType, predicate, method));
    }
    template <typename E>
    std::shared_ptr<E> getOne(SubjectPredicate<E> const& predicate, EntityQueryMethod method = EntityQueryMethod::Database)
    {
        return std::static_pointer_cast<E>(getOne(E::staticEntityType, predicate, method));
    }
    template <typename E>
    std::shared_ptr<E> getById(int id, EntityQueryMethod method = EntityQueryMethod::Database)
    {
        return std::static_pointer_cast<E>(getById(E::staticEntityType, id, method));
    }
    template <typename E>
    std::shared_ptr<E> create()
    {
        return std::static_pointer_cast<E>(create(E::staticEntityType));
    }
    // A new entity of E after its post-creation operation; not stored yet.
    template <typename E>
    std::shared_ptr<E> createInitialized()
    {
        auto entity = create<E>();
        if (entity)
            entity->postCreate();
        return entity;
    }

    template <typename T>
    static QList<std::shared_ptr<T>> upcastEntities(QList<std::shared_ptr<db::Entity>> const& entities)
    {
        QList<std::shared_ptr<T>> out;
        out.reserve(entities.size());
        for (auto const& entity : entities)
            out << std::static_pointer_cast<T>(entity);
        return out;
    }
};

} // namespace common
} // namespace vantor
