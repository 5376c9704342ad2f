#pragma once

#include <functional>
#include <memory>

namespace vantor {
namespace common {

class IEntityService;
class PendingChangeLock;

// A database transaction for its lifetime. It commits when it ends only after
// allowCommit(); otherwise (an exception left the scope, or the owner decided against
// it) everything stored meanwhile is rolled back. Nested locks are savepoints.
// Other threads' database work waits until the lock ends.
//
// A commit that fails is the operation's failure: when the scope ends normally the
// destructor throws the database's error (while another exception leaves the scope,
// that one goes on and the failed end is only logged). commit() ends the transaction
// at once, for owners that do more after storing. The outermost lock of a task's
// function commits only while no enclosing task was cancelled, terminated or timed
// out; otherwise it rolls back and throws. Once committed, the task is no longer ended
// early (AsyncTask::holdCommitPoint).
class TransactionLock
{
public:
    explicit TransactionLock(IEntityService* entityService, PendingChangeLock* pendingChangeLock = nullptr);
    explicit TransactionLock(std::shared_ptr<IEntityService> entityService, PendingChangeLock* pendingChangeLock = nullptr);
    ~TransactionLock() noexcept(false);
    TransactionLock(TransactionLock const&) = delete;
    TransactionLock& operator=(TransactionLock const&) = delete;

    void allowCommit();
    bool isCommitAllowed() const { return commitAllowed_; }
    // Ends the transaction now: commits when allowed (throws when that fails or the
    // task was ended meanwhile), otherwise rolls back. The destructor then does nothing.
    void commit();

    // Tests: called in the committing thread just before an outermost commit (false)
    // and just after it succeeded (true). Null: none.
    using CommitObserver = std::function<void(bool committed)>;
    static void setCommitObserver(CommitObserver observer);

private:
    void end();

    std::shared_ptr<IEntityService> keepAlive_;
    IEntityService* entityService_;
    bool commitAllowed_ = false;
    bool ended_ = false;
    bool outermost_ = false;
    int uncaughtAtStart_ = 0;
};

} // namespace common
} // namespace vantor
