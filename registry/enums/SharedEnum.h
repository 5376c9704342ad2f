#pragma once

// Defines one shared enumeration of vantor::common from its name table, kept in
// one place: an X-macro with one row per value, ROW(Name, value), where the
// enumerator's identifier is also its JSON name.
//
//   #define VANTOR_COMMON_DATABASETYPE_ROWS(ROW) ROW(SQLite3, 0) ROW(PostgreSQL, 1) ...
//   VANTOR_COMMON_SHARED_ENUM(DatabaseType, VANTOR_COMMON_DATABASETYPE_ROWS, false)
//
// gives:
// - `enum class vantor::common::DatabaseType : int` with those enumerators;
// - its name table (vexo::serialization::details::EnumTraits), flag set or not;
// - cereal::save_minimal / cereal::load_minimal, so the archives write and read
//   it by name wherever they meet it (alone, or as a member of a record);
// - its Qt metatype, declared under "vantor::common::DatabaseType";
// - its registration in EnumSerializers under the same key.

#include "registry/enums/EnumHandlers.h"
#include "registry/enums/EnumNameTable.h"
#include "registry/mechanism/TypeRegistration.h"

#include <QMetaType>

#include <string>

#define VANTOR_COMMON_ENUMERATOR(NAME, VALUE) NAME = VALUE,
#define VANTOR_COMMON_ENUM_ROW(NAME, VALUE) {VALUE, #NAME},

#define VANTOR_COMMON_SHARED_ENUM(NAME, ROWS, IS_FLAG_SET)                                         \
    namespace vantor {                                                                             \
    namespace common {                                                                             \
    enum class NAME : int { ROWS(VANTOR_COMMON_ENUMERATOR) };                                      \
    }                                                                                              \
    }                                                                                              \
    namespace vexo {                                                                               \
    namespace serialization {                                                                      \
    namespace details {                                                                            \
    template <>                                                                                    \
    struct EnumTraits<::vantor::common::NAME>                                                      \
    {                                                                                              \
        static constexpr bool flags = IS_FLAG_SET;                                                 \
        static constexpr EnumRow rows[] = {ROWS(VANTOR_COMMON_ENUM_ROW)};                          \
    };                                                                                             \
    }                                                                                              \
    }                                                                                              \
    }                                                                                              \
    namespace cereal {                                                                             \
    template <class Archive>                                                                       \
    std::string save_minimal(Archive const&, ::vantor::common::NAME const& value)                  \
    {                                                                                              \
        return ::vexo::serialization::details::EnumNameTable<::vantor::common::NAME>::toText(      \
            value);                                                                                \
    }                                                                                              \
    template <class Archive>                                                                       \
    void load_minimal(Archive const&, ::vantor::common::NAME& value, std::string const& text)      \
    {                                                                                              \
        ::vexo::serialization::details::EnumNameTable<::vantor::common::NAME>::assign(value,       \
                                                                                      text);       \
    }                                                                                              \
    }                                                                                              \
    Q_DECLARE_METATYPE(vantor::common::NAME)                                                       \
    VEXO_SERIALIZATION_REGISTER(EnumSerializers, EnumHandlers, vantor, common, NAME)
