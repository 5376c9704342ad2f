#pragma once

#include "di/LockFactory.h"

#include <memory>

namespace ioc {
namespace internal {

// A lock that guards nothing.
class NullLock : public Lock {};

// Hands out locks that exclude nothing: requests are not serialised at all, so
// only a table that is asked from one thread at a time should use it.
class NullLockFactory : public LockFactory {
public:
    std::unique_ptr<Lock> createLock() override { return std::make_unique<NullLock>(); }
};

} // namespace internal
} // namespace ioc
