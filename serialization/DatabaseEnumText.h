#pragma once

// Database enumerations (vantor::db, marked by IsDatabaseEnum) as record members, list
// elements and map keys: written as the name that the host's vantor::db::toString
// gives, read back through the host's converter (vantor::db::enumFromString), whose
// answer for a name the enumeration does not have is kept as it is.
#include <cereal/archives/json.hpp>

#include "host/core/db/DatabaseEnums.h"
#include "host/core/db/EnumFromString.h"

#include <string>
#include <type_traits>

namespace vexo {
namespace serialization {

template <typename E>
std::string databaseEnumToText(E const& value)
{
    using vantor::db::toString;
    return toString(value).toStdString();
}

template <typename E>
E textToDatabaseEnum(std::string const& text)
{
    return vantor::db::enumFromString<E>(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

} // namespace serialization
} // namespace vexo

namespace cereal {

template <typename E, std::enable_if_t<vantor::db::IsDatabaseEnum<E>::value, int> = 0>
std::string save_minimal(JSONOutputArchive const&, E const& value)
{
    return vexo::serialization::databaseEnumToText(value);
}

template <typename E, std::enable_if_t<vantor::db::IsDatabaseEnum<E>::value, int> = 0>
void load_minimal(JSONInputArchive const&, E& value, std::string const& text)
{
    value = vexo::serialization::textToDatabaseEnum<E>(text);
}

} // namespace cereal
