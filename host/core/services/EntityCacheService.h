#pragma once

#include "host/core/db/EntityType.h"
#include "host/core/entity/Entity.h"

#include <QHash>
#include <QList>

#include <memory>
#include <mutex>

namespace vantor {
namespace common {

class IEntityService;

// Entities of a type read once and kept until the type is invalidated.
class EntityCacheService
{
public:
    explicit EntityCacheService(std::shared_ptr<IEntityService> entityService);
    ~EntityCacheService();

    QList<db::EntityPtr> getAll(db::EntityType type);
    void invalidate(db::EntityType type);
    void invalidateAll();

    std::shared_ptr<IEntityService> getEntityService() const { return entityService_; }

private:
    std::shared_ptr<IEntityService> entityService_;
    std::mutex mutex_;
    QHash<int, QList<db::EntityPtr>> cache_;
};

} // namespace common
} // namespace vantor
