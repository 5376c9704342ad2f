#pragma once

#include <memory>

namespace vantor {
namespace common {

class IEntityService;
class PendingChangeLock;

// A database transaction for its lifetime. It commits when it ends only after
// allowCommit(); otherwise (an exception left the scope, or the owner decided against
// it) everything stored meanwhile is rolled back. Nested locks are savepoints.
// Other threads' database work waits until the lock ends.
class TransactionLock
{
public:
    explicit TransactionLock(IEntityService* entityService, PendingChangeLock* pendingChangeLock = nullptr);
    explicit TransactionLock(std::shared_ptr<IEntityService> entityService, PendingChangeLock* pendingChangeLock = nullptr);
    ~TransactionLock();
    TransactionLock(TransactionLock const&) = delete;
    TransactionLock& operator=(TransactionLock const&) = delete;

    void allowCommit();
    bool isCommitAllowed() const { return commitAllowed_; }

private:
    std::shared_ptr<IEntityService> keepAlive_;
    IEntityService* entityService_;
    PendingChangeLock* pendingChangeLock_;
    bool commitAllowed_ = false;
};

} // namespace common
} // namespace vantor
