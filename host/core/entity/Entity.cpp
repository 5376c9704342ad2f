/*
 * Implements the base entity's state: an id, a deleted mark, field values by index, queued links
 * and a weak reference to its service, all guarded by one mutex. Name-based field access resolves
 * the name through getFields() and then uses the index methods. Relation reads and writes go
 * through the attached service. Links the service does not apply at once wait in a queue until
 * takePendingLinks hands them over.
 */
#include "host/core/entity/Entity.h"

#include "host/core/entity/EntityCatalog.h"
#include "host/core/services/IEntityService.h"

#include <stdexcept>

namespace vantor {
namespace db {

Entity::Entity(int fieldCount) : values_(fieldCount) {}

Entity::~Entity() = default;

void Entity::postCreate() {}

int Entity::getId() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return id_;
}

void Entity::setId(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    id_ = id;
}

bool Entity::isDeleted() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deleted_;
}

void Entity::setDeleted(bool deleted)
{
    std::lock_guard<std::mutex> lock(mutex_);
    deleted_ = deleted;
}

QVariant Entity::fieldValue(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An index out of range reads as an invalid QVariant; the setter below ignores such an index.
    return index >= 0 && index < values_.size() ? values_[index] : QVariant();
}

void Entity::setFieldValue(int index, QVariant const& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= 0 && index < values_.size())
        values_[index] = value;
}

QVariant Entity::fieldValue(QString const& name) const
{
    if (name == QLatin1String("Id"))
        return getId();
    auto const& fields = getFields();
    // The name lookup runs without the lock, and each fieldValue(i) call locks on its own. This
    // matters because std::mutex is not recursive and must not be taken twice.
    for (int i = 0; i < int(fields.size()); ++i)
        if (name == QLatin1String(fields[i].name))
            return fieldValue(i);
    return QVariant();
}

bool Entity::setFieldValue(QString const& name, QVariant const& value)
{
    if (name == QLatin1String("Id")) {
        // A value that is not a number converts to 0, which makes the entity count as new.
        setId(value.toInt());
        return true;
    }
    auto const& fields = getFields();
    for (int i = 0; i < int(fields.size()); ++i) {
        if (name == QLatin1String(fields[i].name)) {
            setFieldValue(i, value);
            return true;
        }
    }
    return false;
}

QVector<QVariant> Entity::fieldValues() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

void Entity::assignFieldValues(QVector<QVariant> const& values)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A vector of another length is dropped without notice, so values laid out for a different
    // class cannot be assigned.
    if (values.size() == values_.size())
        values_ = values;
}

std::shared_ptr<Entity> Entity::clone() const
{
    auto copy = EntityCatalog::createEntity(getEntityType());
    if (!copy)
        throw std::runtime_error("The entity type has no class.");
    // The copy gets no service and no links, so calling save() on it throws until it is attached.
    copy->setId(getId());
    copy->assignFieldValues(fieldValues());
    copy->setDeleted(isDeleted());
    return copy;
}

void Entity::markDeleted()
{
    setDeleted(true);
    // The deleted mark is set even without a service; the service is told only while it still
    // exists.
    if (auto service = getEntityService())
        service->entityDeleted(shared_from_this());
}

std::shared_ptr<common::IEntityService> Entity::getEntityService() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return service_.lock();
}

void Entity::attach(std::weak_ptr<common::IEntityService> service)
{
    std::lock_guard<std::mutex> lock(mutex_);
    service_ = std::move(service);
}

void Entity::detachFrom(std::weak_ptr<common::IEntityService> const& service)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // owner_before false in both directions means the same control block. That still holds after
    // the service is gone, so an expired reference matches the one it was copied from.
    if (!service_.owner_before(service) && !service.owner_before(service_))
        service_.reset();
}

void Entity::save()
{
    auto service = getEntityService();
    if (!service)
        throw std::runtime_error("The entity does not belong to an entity service.");
    service->saveEntity(shared_from_this());
}

QList<Entity::PendingLink> Entity::takePendingLinks()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<PendingLink> links;
    // The swap leaves the queue empty, so each link is handed out once.
    links.swap(pendingLinks_);
    return links;
}

QList<QPair<std::shared_ptr<Entity>, std::shared_ptr<Relation>>> Entity::relatedRows(
    RelationType type, bool thisIsFirst, common::EntityQueryMethod method) const
{
    // A new entity has links only where its service holds them in memory.
    auto service = getEntityService();
    // With no service, no links are read, not even queued ones, so the relation getters of an
    // unattached entity return empty lists.
    if (!service)
        return {};
    return service->getRelated(type, getEntityType(), getId(), thisIsFirst, method);
}

void Entity::setRelated(RelationType type, bool thisIsFirst, std::shared_ptr<Entity> other,
                        std::shared_ptr<Relation> relation)
{
    PendingLink link{type, thisIsFirst, std::move(other), std::move(relation)};
    // An entity manager applies the link at once; a database service stores it on save().
    if (auto service = getEntityService())
        if (service->applyLink(shared_from_this(), link))
            return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A link is queued when there is no service or applyLink declined it.
    pendingLinks_.append(std::move(link));
}

} // namespace db
} // namespace vantor
