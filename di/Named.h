#pragma once

#include <memory>
#include <string>

namespace ioc {

// The default static name tag of a key.
struct Unnamed {};

// The key type: interface I under the static tag Tag. Never constructed; only
// its type identity is used.
template <class I, class Tag = Unnamed>
class Named {
public:
    Named() = delete;
};

// The default dynamic name, "unnamed": one string for the whole process,
// made on first use (safely when several threads get there at once).
inline const std::string& unnamed()
{
    static const std::string name("unnamed");
    return name;
}

namespace internal {

// Maps a dependency to its key type and slot type: a plain interface I stands
// for Named<I, Unnamed>; a Named<I, Tag> is its own key. References and
// qualifiers (a constructor signature writes its parameters as I&) are dropped.
template <class D>
struct Key {
    using Type = Named<D, Unnamed>;
    using Interface = D;
    using Tag = Unnamed;
    using Ptr = std::shared_ptr<D>;
};

template <class D>
struct Key<D&> : Key<D> {};

template <class D>
struct Key<const D> : Key<D> {};

template <class I, class StaticTag>
struct Key<Named<I, StaticTag>> {
    using Type = Named<I, StaticTag>;
    using Interface = I;
    using Tag = StaticTag;
    using Ptr = std::shared_ptr<I>;
};

} // namespace internal
} // namespace ioc
