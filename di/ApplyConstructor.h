#pragma once

#include "di/Named.h"

#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>

namespace ioc {
namespace internal {

template <class Policy, class Signature, class Allocator>
class ApplyConstructor;

// Builds one Impl from the constructor signature Impl(Deps&...): every
// dependency is resolved through the policy, strictly from left to right (the
// elements of a braced initialiser are evaluated in order), and only then is
// storage obtained and Impl constructed with a copy of each shared pointer.
template <class Policy, class Impl, class... Deps, class Allocator>
class ApplyConstructor<Policy, Impl(Deps...), Allocator> {
public:
    template <class Passed>
    static Impl* apply(Passed passed)
    {
        return build(passed, std::index_sequence_for<Deps...>{});
    }

private:
    using Alloc = typename std::allocator_traits<Allocator>::template rebind_alloc<Impl>;
    using Traits = std::allocator_traits<Alloc>;

    template <class Passed, std::size_t... Index>
    static Impl* build(Passed& passed, std::index_sequence<Index...>)
    {
        (void)passed;
        std::tuple<typename Key<Deps>::Ptr...> dependencies{
            Policy::template resolve<Index, Deps>(passed)...};

        Alloc alloc;
        Impl* storage = Traits::allocate(alloc, 1);
        try {
            Traits::construct(alloc, storage, std::get<Index>(dependencies)...);
        } catch (...) {
            Traits::deallocate(alloc, storage, 1);
            throw;
        }
        return storage;
    }
};

} // namespace internal
} // namespace ioc
