#pragma once

#include "di/OutOfScopeException.h"

#include <typeinfo>

namespace ioc {
namespace internal {

// Run-time identity of one type, made from its type-information record and
// copied by value wherever a key is needed. It owns nothing.
//
// Equality and order are those of the platform's type information, which
// compares types by their mangled names: a TypeId made in the plug-in equals
// the one the host made for the same type from its own record, so keys built
// on either side of the library boundary find each other's bindings. A name
// that starts with '*' marks a type local to one module; such a TypeId equals
// only one made from the very same name string, and two of them order by the
// address of that string. The platform's own equality answers differently for
// a plain name and the same name marked local depending on which stands left,
// so equality asks it both ways: the same answer from either side, and the one
// the order gives (neither before the other).
class TypeId {
public:
    explicit TypeId(const std::type_info& info) noexcept : info_(&info) {}
    TypeId(const TypeId&) = default;
    TypeId& operator=(const TypeId&) = default;
    virtual ~TypeId() = default;

    // Raised by the scope search on the key of a scope that no injector of the
    // chain stands for.
    [[noreturn]] virtual void throwOutOfScopeException() const { throw OutOfScopeException(); }

    const std::type_info& info() const noexcept { return *info_; }
    const char* name() const noexcept { return info_->name(); }

    friend bool operator==(const TypeId& left, const TypeId& right) noexcept
    {
        return *left.info_ == *right.info_ && *right.info_ == *left.info_;
    }
    friend bool operator!=(const TypeId& left, const TypeId& right) noexcept
    {
        return !(left == right);
    }
    friend bool operator<(const TypeId& left, const TypeId& right) noexcept
    {
        return left.info_->before(*right.info_);
    }

private:
    const std::type_info* info_;
};

template <class T>
TypeId typeIdOf() noexcept
{
    return TypeId(typeid(T));
}

} // namespace internal
} // namespace ioc
