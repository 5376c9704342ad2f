#pragma once

#include "host/core/db/EntityType.h"
#include "host/core/db/RelationType.h"

#include <QString>

#include <type_traits>

namespace vantor {
namespace db {

// Marks the host's database enumerations, which travel as the names that
// vantor::db::toString gives and come back through vantor::db::enumFromString.
template <typename E>
struct IsDatabaseEnum : std::false_type
{
};

template <>
struct IsDatabaseEnum<EntityType> : std::true_type
{
};

template <>
struct IsDatabaseEnum<RelationType> : std::true_type
{
};

// The value of the database enumeration E that a name names; what a name that
// E does not have gives is E's own converter's answer (the zero value, or Invalid).
// Defined in the host library for every enumeration marked by IsDatabaseEnum.
template <typename E>
E enumFromString(QString const& name);

template <>
EntityType enumFromString<EntityType>(QString const& name);
template <>
RelationType enumFromString<RelationType>(QString const& name);

} // namespace db
} // namespace vantor
