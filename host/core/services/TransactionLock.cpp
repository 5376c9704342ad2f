/*
 * Begins a transaction when constructed and ends it once, either in commit() or in the destructor,
 * rolling back unless allowCommit() was called. A thread-local count of open locks picks out the
 * outermost one. Only that lock passes through the task commit point and notifies the test
 * observer around the real commit; inner locks commit their savepoint directly.
 */
#include "host/core/services/TransactionLock.h"

#include "host/core/services/IEntityService.h"
#include "host/core/tasks/AsyncTask.h"

#include <QDebug>

#include <exception>
#include <mutex>
#include <stdexcept>

namespace vantor {
namespace common {

namespace {

// Transaction locks open in this thread.
thread_local int openLocks = 0;

std::mutex observerMutex;
TransactionLock::CommitObserver commitObserver;

void notifyObserver(bool committed)
{
    // The observer is copied under the mutex and called outside it, so a setCommitObserver from
    // the callback cannot deadlock.
    TransactionLock::CommitObserver observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        observer = commitObserver;
    }
    if (observer)
        observer(committed);
}

} // namespace

// The pending-change lock is taken for callers that hold one; this host's entity
// service serialises its writers itself, so nothing more is done with it.
TransactionLock::TransactionLock(IEntityService* entityService, PendingChangeLock*)
    : entityService_(entityService)
{
    if (!entityService_)
        throw std::invalid_argument("A transaction needs an entity service.");
    entityService_->beginTransaction();
    // Post-increment: the first lock opened in this thread sees 0 and is outermost, while a nested
    // one sees 1 or more.
    outermost_ = openLocks++ == 0;
    // Exceptions already in flight when the lock is made are not taken as leaving this scope.
    uncaughtAtStart_ = std::uncaught_exceptions();
}

TransactionLock::TransactionLock(std::shared_ptr<IEntityService> entityService, PendingChangeLock* pendingChangeLock)
    : TransactionLock(entityService.get(), pendingChangeLock)
{
    // Set after the delegated constructor, so the service stays alive as long as the raw pointer
    // is used.
    keepAlive_ = std::move(entityService);
}

TransactionLock::~TransactionLock() noexcept(false)
{
    if (ended_)
        return;
    if (std::uncaught_exceptions() > uncaughtAtStart_) {
        // An exception leaves the scope: it reports the failure, this end only logs.
        try {
            end();
        } catch (std::exception const& e) {
            qWarning() << "The transaction could not be ended:" << e.what();
        }
        return;
    }
    end();
}

void TransactionLock::allowCommit()
{
    commitAllowed_ = true;
}

void TransactionLock::commit()
{
    if (ended_)
        throw std::logic_error("The transaction has already ended.");
    end();
}

void TransactionLock::end()
{
    ended_ = true;
    // Counted down before anything below can throw, so a failed end still closes this lock for the
    // thread.
    --openLocks;
    if (!commitAllowed_) {
        entityService_->rollbackTransaction();
        return;
    }
    if (!outermost_) {
        entityService_->commitTransaction();
        return;
    }
    // The observer hears false before the commit point is checked, so it is told even when the
    // commit is then refused.
    notifyObserver(false);
    // Refused when an enclosing task already ended early: nothing is stored and the caller gets
    // the error.
    if (!vexo::common::AsyncTask::holdCommitPoint()) {
        entityService_->rollbackTransaction();
        throw std::runtime_error("The operation was ended before its changes were stored; nothing was stored.");
    }
    try {
        entityService_->commitTransaction();
    } catch (...) {
        // A failed store lets the enclosing tasks be cancelled, terminated or timed out again.
        vexo::common::AsyncTask::releaseCommitPoint(false);
        throw;
    }
    vexo::common::AsyncTask::releaseCommitPoint(true);
    notifyObserver(true);
}

void TransactionLock::setCommitObserver(CommitObserver observer)
{
    std::lock_guard<std::mutex> lock(observerMutex);
    commitObserver = std::move(observer);
}

} // namespace common
} // namespace vantor

