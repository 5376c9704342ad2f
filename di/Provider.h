#pragma once

#include <memory>

namespace ioc {

// Hands out instances of I on demand. Always held through shared pointers.
template <class I>
class Provider {
public:
    virtual ~Provider() = default;
    virtual std::shared_ptr<I> get() = 0;
};

} // namespace ioc
