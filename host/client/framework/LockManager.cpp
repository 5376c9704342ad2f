/*
 * Keeps one process-wide table of held locks behind a mutex, each entry tagged with the id of the
 * manager that took it. addLocks checks every requested lock against other managers' entries
 * before appending any, so a request is all or nothing. Releasing and listing filter the table by
 * id. Ids come from an atomic counter starting at 1.
 */
#include "host/client/framework/LockManager.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace vantor {
namespace client {

namespace {

struct HeldLock {
    int owner;
    common::LockableResource resource;
    common::ResourceLockType type;
};

std::mutex& tableMutex()
{
    static std::mutex mutex;
    return mutex;
}

QList<HeldLock>& table()
{
    static QList<HeldLock> locks;
    return locks;
}

bool overlaps(common::LockableResource const& a, common::LockableResource const& b)
{
    if (a.entityType != b.entityType)
        return false;
    // Different entity types never overlap. Within a type, a set lock overlaps everything, and two
    // single locks overlap only on equal ids.
    return a.kind == common::LockableResource::EntitySet || b.kind == common::LockableResource::EntitySet || a.id == b.id;
}

std::atomic<int> nextOwner{1};

} // namespace

LockManager::LockManager() : id_(nextOwner++) {}

LockManager::~LockManager()
{
    releaseLocks();
}

bool LockManager::addLocks(QMap<common::LockableResource, common::ResourceLockType> const& locks)
{
    std::lock_guard<std::mutex> guard(tableMutex());
    for (auto it = locks.cbegin(); it != locks.cend(); ++it) {
        for (auto const& held : table()) {
            // A manager's own entries never conflict, so it can add a write lock over its own read
            // lock.
            if (held.owner == id_ || !overlaps(held.resource, it.key()))
                continue;
            // Two reads share; a write on either side conflicts.
            if (held.type == common::ResourceLockType::Write || it.value() == common::ResourceLockType::Write) {
                lastError_ = QCoreApplication::translate("vantor::client::LockManager",
                                                         "The data is being edited elsewhere (%1).")
                                 .arg(it.key().key());
                return false;
            }
        }
    }
    // Runs only after every check passed. A resource already held gets a second entry.
    for (auto it = locks.cbegin(); it != locks.cend(); ++it)
        table().append(HeldLock{id_, it.key(), it.value()});
    lastError_.clear();
    return true;
}

void LockManager::releaseLocks()
{
    std::lock_guard<std::mutex> guard(tableMutex());
    auto& locks = table();
    // Walks backwards so that removeAt does not shift entries still to be visited.
    for (int i = locks.size() - 1; i >= 0; --i)
        if (locks[i].owner == id_)
            locks.removeAt(i);
}

QMap<common::LockableResource, common::ResourceLockType> LockManager::heldLocks() const
{
    std::lock_guard<std::mutex> guard(tableMutex());
    QMap<common::LockableResource, common::ResourceLockType> held;
    for (auto const& lock : table())
        if (lock.owner == id_)
            held.insert(lock.resource, lock.type);
    return held;
}

} // namespace client
} // namespace vantor
