#pragma once

// A QVariant in JSON is an object that names its type and carries its payload:
//   {"type": "<QVariant::typeName()>", "value": <payload>}   or
//   {"type": "<QVariant::typeName()>", "null": true}          for a null variant.
// Built-in types: bool, int, uint, qlonglong, qulonglong, double, QVariantMap (flat
// object of variant objects), QVariantList (array of variant objects), QString,
// QStringList, QByteArray, QDate, QTime, QDateTime, QUuid. User types go to the
// handlers registered in DTOSerializers (first) or EnumSerializers under their Qt type
// name, else to the database enumeration dispatch. Other types fail with
// std::runtime_error "Tried to serialize QVariant with not supported type: <name>" /
// "Tried to deserialize QVariant with not supported type: <name>".
//
// Both operate inside the object node that their caller has opened.
#include <cereal/archives/json.hpp>

#include "serialization/ContainerCodecs.h"

#include <QVariant>

#include <string>
#include <type_traits>

namespace vexo {
namespace serialization {

// How deeply variant lists and maps may nest inside one another. Texts come from
// remote callers; a deeper one fails with cereal::Exception "QVariant nesting deeper
// than 64 levels" instead of running the reader out of stack, and the writer refuses
// the same depth, so that whatever it writes reads back.
constexpr int kMaxVariantNesting = 64;

// Normalises a Qt type name of a database enumeration ("vantor::db::UserGender",
// "db::UserGender" or "UserGender") to the unqualified enumeration name.
QString databaseEnumName(std::string const& typeName);

// Write the two members of a variant object / read one into `value`.
void saveVariant(cereal::JSONOutputArchive& archive, QVariant const& value);
void loadVariant(cereal::JSONInputArchive& archive, QVariant& value);

} // namespace serialization
} // namespace vexo

namespace cereal {

// Templates that take exactly QVariant: a plain function would make every type that
// converts to QVariant look serializable to cereal.
template <typename T, std::enable_if_t<std::is_same<T, QVariant>::value, int> = 0>
void save(JSONOutputArchive& archive, T const& value)
{
    vexo::serialization::saveVariant(archive, value);
}

template <typename T, std::enable_if_t<std::is_same<T, QVariant>::value, int> = 0>
void load(JSONInputArchive& archive, T& value)
{
    vexo::serialization::loadVariant(archive, value);
}

} // namespace cereal
