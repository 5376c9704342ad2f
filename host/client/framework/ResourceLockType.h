#pragma once

namespace vantor {
namespace common {

// A lock on a resource: read locks are shared, a write lock is exclusive.
enum class ResourceLockType : int { Read = 1, Write = 2 };

} // namespace common
} // namespace vantor
