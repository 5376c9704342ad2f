/*
 * Ties a database transaction to a scope: the constructor begins it on the entity service, and the
 * destructor commits it when allowCommit() was called before, or else rolls it back. The second
 * constructor also holds a shared reference, so the service lives at least as long as the lock.
 */
#include "host/services/TransactionLock.h"

#include "host/services/IEntityService.h"

#include <QDebug>

#include <stdexcept>

namespace vantor {
namespace common {

TransactionLock::TransactionLock(IEntityService* entityService, PendingChangeLock* pendingChangeLock)
    : entityService_(entityService), pendingChangeLock_(pendingChangeLock)
{
    // Rejected before any transaction begins, so the destructor never runs for an object with a
    // null service.
    if (!entityService_)
        throw std::invalid_argument("A transaction needs an entity service.");
    entityService_->beginTransaction();
}

TransactionLock::TransactionLock(std::shared_ptr<IEntityService> entityService, PendingChangeLock* pendingChangeLock)
    : keepAlive_(entityService), entityService_(entityService.get()), pendingChangeLock_(pendingChangeLock)
{
    if (!entityService_)
        throw std::invalid_argument("A transaction needs an entity service.");
    entityService_->beginTransaction();
}

// Without allowCommit() every way out of the scope, an exception included, rolls back.
TransactionLock::~TransactionLock()
{
    // A destructor must not throw, so a failing commit or rollback is only logged.
    try {
        if (commitAllowed_)
            entityService_->commitTransaction();
        else
            entityService_->rollbackTransaction();
    } catch (std::exception const& e) {
        qWarning() << "The transaction could not be ended:" << e.what();
    }
}

void TransactionLock::allowCommit()
{
    commitAllowed_ = true;
}

} // namespace common
} // namespace vantor
