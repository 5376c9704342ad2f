#pragma once

// The host database's enumerations that travel by name inside variants, generated
// from DatabaseEnumTable.h: each is an enum class numbered from 0 in table order,
// with vantor::db::toString, vantor::db::stringTo<Name> and enumFromString<Name>,
// and a Qt meta type named "vantor::db::<Name>" that is registered at library load.

#include "host/core/db/EnumFromString.h"
#include "host/core/db/EnumType.h"

#include <QMetaType>
#include <QString>

#define VANTOR_DB_ENUMERATORS(...) __VA_ARGS__

namespace vantor {
namespace db {

#define X(number, name, values)                           \
    enum class name : int { VANTOR_DB_ENUMERATORS values }; \
    QString toString(name const& value);                  \
    name stringTo##name(QString const& text);             \
    template <>                                           \
    struct IsDatabaseEnum<name> : std::true_type          \
    {                                                     \
    };                                                    \
    template <>                                           \
    name enumFromString<name>(QString const& text);
#include "host/core/db/DatabaseEnumTable.h"
#undef X

} // namespace db
} // namespace vantor

#define X(number, name, values) Q_DECLARE_METATYPE(vantor::db::name)
#include "host/core/db/DatabaseEnumTable.h"
#undef X
