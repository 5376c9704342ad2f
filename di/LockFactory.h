#pragma once

#include <memory>

namespace ioc {
namespace internal {

// The lock of one top-level request: held while the object exists.
class Lock {
public:
    virtual ~Lock() = default;
};

// Source of request locks; every binding table holds one.
class LockFactory {
public:
    virtual ~LockFactory() = default;
    virtual std::unique_ptr<Lock> createLock() = 0;
};

} // namespace internal
} // namespace ioc
