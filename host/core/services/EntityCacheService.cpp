/*
 * Caches, per entity type, the list that the entity service's getAll returns, so repeated reads
 * skip the service until invalidate or invalidateAll drops the entry. The mutex guards only the
 * map; the service is called without it.
 */
#include "host/core/services/EntityCacheService.h"

#include "host/core/services/IEntityService.h"

namespace vantor {
namespace common {

EntityCacheService::EntityCacheService(std::shared_ptr<IEntityService> entityService)
    : entityService_(std::move(entityService))
{
}

EntityCacheService::~EntityCacheService() = default;

QList<db::EntityPtr> EntityCacheService::getAll(db::EntityType type)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = cache_.constFind(static_cast<int>(type));
        if (found != cache_.constEnd())
            return *found;
    }
    // Without a service the result is empty, and nothing is cached, so a later call tries again.
    if (!entityService_)
        return {};
    const auto entities = entityService_->getAll(type);
    // Two threads that miss at the same time may both read from the service, and the later insert
    // replaces the earlier one.
    std::lock_guard<std::mutex> lock(mutex_);
    cache_.insert(static_cast<int>(type), entities);
    return entities;
}

void EntityCacheService::invalidate(db::EntityType type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cache_.remove(static_cast<int>(type));
}

void EntityCacheService::invalidateAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cache_.clear();
}

} // namespace common
} // namespace vantor
