#pragma once

// Dispatch from a vantor::db::EnumType to the typed name conversion of that database
// enumeration. The variant codec uses it for database enumerations that travel in a
// QVariant under their Qt type name:
//   typedEnumCall<SerializeEnum, QString, QVariant const&>(type, variant)
//       the host's name of the value the variant holds (a variant of another type is
//       converted by Qt first; one Qt cannot convert is named as the value 0)
//   typedEnumCall<DeserializeEnum, void, QVariant&, QString const&>(type, variant, name)
//       replaces the variant with one of the enumeration's meta type holding the
//       value of that name
// A type without a converter throws std::bad_function_call. Each instance fills its
// table once, under its own lock, on its first call; later calls only read it.
#include "host/core/db/EnumType.h"

#include <QString>
#include <QVariant>

namespace vantor {
namespace common {

struct SerializeEnum
{
};

struct DeserializeEnum
{
};

} // namespace common

namespace db {

template <typename Operation, typename Result, typename... Arguments>
Result typedEnumCall(EnumType type, Arguments... arguments);

extern template QString typedEnumCall<common::SerializeEnum, QString, QVariant const&>(EnumType, QVariant const&);
extern template void typedEnumCall<common::DeserializeEnum, void, QVariant&, QString const&>(EnumType,
                                                                                               QVariant&,
                                                                                               QString const&);

} // namespace db
} // namespace vantor
