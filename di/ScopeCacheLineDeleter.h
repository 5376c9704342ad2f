#pragma once

#include "di/Named.h"

namespace ioc {
namespace internal {

// Deleter of one scope-cache line: the line owns a separate copy of the
// instance pointer, so deleting it releases the cache's reference.
template <class D>
struct ScopeCacheLineDeleter {
    void operator()(void* line) const { delete static_cast<typename Key<D>::Ptr*>(line); }
};

} // namespace internal
} // namespace ioc
