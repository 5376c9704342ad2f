#pragma once

#include "host/client/framework/LockableResource.h"
#include "host/client/framework/ResourceLockType.h"

#include <QList>
#include <QMap>
#include <QString>

namespace vantor {
namespace client {

// The locks one dialog holds on entities and entity sets. Locks live in one table of
// the process: read locks are shared, a write lock excludes every other lock on the
// same entity (or, for an entity set, on any entity of the type). A manager's locks
// are released by releaseLocks() and when it is destroyed (the dialog closes).
class LockManager
{
public:
    LockManager();
    ~LockManager();

    LockManager(LockManager const&) = delete;
    LockManager& operator=(LockManager const&) = delete;

    // Takes all the locks or none: false when one conflicts with another manager's
    // lock (lastError() names it).
    bool addLocks(QMap<common::LockableResource, common::ResourceLockType> const& locks);
    void releaseLocks();
    QMap<common::LockableResource, common::ResourceLockType> heldLocks() const;
    QString lastError() const { return lastError_; }

private:
    int id_;
    QString lastError_;
};

} // namespace client
} // namespace vantor
