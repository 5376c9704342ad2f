/*
 * An interface whose clone() returns a new copy of T held by a shared pointer.
 */
#pragma once

#include <memory>

namespace vantor {
namespace common {

template <typename T>
class ICloneable
{
public:
    virtual ~ICloneable() = default;
    virtual std::shared_ptr<T> clone() const = 0;
};

} // namespace common
} // namespace vantor
