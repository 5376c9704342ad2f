#pragma once

// The value under the read position of cereal's JSON input archive. The archive offers
// no way to ask a value's kind or to pass over a value unread: a reader that guesses
// pays an exception per wrong guess. These functions look at the value itself.
//
// The read position is the archive's private stack of iterators. An explicit
// instantiation may name private members (the access rules do not apply to its
// arguments); the one below hands that member to iteratorStackOf, and nothing else
// of the archive is touched.
#include <cereal/archives/json.hpp>

namespace vexo {
namespace serialization {

namespace detail {

template <auto Member>
struct JsonCursorAccess
{
    friend auto& iteratorStackOf(cereal::JSONInputArchive& archive) { return archive.*Member; }
};

auto& iteratorStackOf(cereal::JSONInputArchive& archive);

template struct JsonCursorAccess<&cereal::JSONInputArchive::itsIteratorStack>;

} // namespace detail

// The value at the read position of the innermost open node. Throws cereal::Exception
// "No more objects in input" when the node has no value left.
inline rapidjson::Value const& currentJsonValue(cereal::JSONInputArchive& archive)
{
    return detail::iteratorStackOf(archive).back().value();
}

// Moves the read position past the current value of the open node, whatever its kind,
// without reading it.
inline void skipJsonValue(cereal::JSONInputArchive& archive)
{
    ++detail::iteratorStackOf(archive).back();
}

} // namespace serialization
} // namespace vexo
