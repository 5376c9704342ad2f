#pragma once

#include "di/LockFactory.h"

#include <memory>
#include <mutex>

namespace ioc {
namespace internal {

// Holds the process-wide request mutex for as long as it lives.
class RecursiveLock : public Lock {
public:
    explicit RecursiveLock(std::recursive_mutex& mutex) : guard_(mutex) {}

private:
    std::lock_guard<std::recursive_mutex> guard_;
};

// Locks every request of every table that uses it with one recursive mutex for
// the whole process. Top-level requests from several threads are serialised
// (two first requests for a singleton build it once), and a provider may make a
// nested request on another injector from the same thread while the outer
// request holds the lock, since the mutex is re-entrant and shared by all such
// tables, so no lock-order inversion can arise between them.
class RecursiveLockFactory : public LockFactory {
public:
    std::unique_ptr<Lock> createLock() override
    {
        return std::make_unique<RecursiveLock>(processMutex());
    }

    // The one mutex of the process (shared across libraries built with default
    // symbol visibility, since this inline function's static is merged).
    static std::recursive_mutex& processMutex()
    {
        static std::recursive_mutex mutex;
        return mutex;
    }
};

} // namespace internal
} // namespace ioc
