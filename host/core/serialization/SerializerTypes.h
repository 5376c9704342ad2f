#pragma once

// Handler signatures shared by the two process-wide serialization registries.
// cereal's JSON archives must be included before any RapidJSON header, so that
// RapidJSON's assertions become cereal::RapidJSONException.
#include <cereal/archives/json.hpp>

#include <QVariant>

#include <experimental/optional>
#include <functional>
#include <string>
#include <unordered_map>

namespace vexo {
namespace serialization {

using OptionalName = std::experimental::optional<std::string>;

// Kind 1: writes the value a pointer points to.
using PointerSerializer = std::function<void(cereal::JSONOutputArchive&, void const*, OptionalName)>;
// Kind 2: reads into the value a pointer points to.
using PointerDeserializer = std::function<void(cereal::JSONInputArchive&, void*, OptionalName)>;
// Kind 3: writes the value a variant holds.
using VariantSerializer = std::function<void(cereal::JSONOutputArchive&, QVariant const&, OptionalName)>;
// Kind 4: reads a value into a variant.
using VariantDeserializer = std::function<void(cereal::JSONInputArchive&, QVariant&, OptionalName)>;

template <typename Handler>
using SerializerMap = std::unordered_map<std::string, Handler>;

} // namespace serialization
} // namespace vexo
