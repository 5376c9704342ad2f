#pragma once

#include <QtGlobal>

#include <functional>
#include <typeindex>

namespace std {

// Lets type indexes live in QSet/QHash. The hash is the type name's, like the
// equality of type indexes, so a type seen from two libraries hashes alike.
inline uint qHash(std::type_index const& type, uint seed = 0) noexcept
{
    return static_cast<uint>(type.hash_code()) ^ seed;
}

} // namespace std
