#pragma once

#include "di/BindingKey.h"
#include "di/CircularDependencyException.h"

#include <string>
#include <utility>

namespace ioc {
namespace internal {

// Keeps the key K on the cycle check's path while its step runs. Meeting K
// already on the path closes a cycle: the exception leaves before K is inserted.
template <class Policy, class K>
class CircularDependencyGuard {
public:
    CircularDependencyGuard(Path& path, std::string name)
        : path_(path), key_(typeIdOf<K>(), std::move(name))
    {
        if (path_.count(key_) != 0)
            throw CircularDependencyExceptionFor<K>();
        path_.insert(key_);
    }

    ~CircularDependencyGuard() { path_.erase(key_); }

    CircularDependencyGuard(const CircularDependencyGuard&) = delete;
    CircularDependencyGuard& operator=(const CircularDependencyGuard&) = delete;

private:
    Path& path_;
    BindingKey key_;
};

} // namespace internal
} // namespace ioc
