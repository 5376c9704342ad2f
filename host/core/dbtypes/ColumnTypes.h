#pragma once

// The host database's structured column types (namespace vantor::db): the
// records stored in JSON columns, the records nested in them, and their
// enumerations. Everything here is generated from ColumnTypeTable.h.
//
// Records:
//   - a top-level record X has a constructor taking an int, the layout
//     version the value is made for (written as its "version" member); the
//     default value is X(0);
//   - a nested record X::Y is default-constructible; every field starts
//     zero, false, empty or null unless the table gives an initialiser;
//   - vantor::db::serialize(archive, record) writes or reads the record's
//     members, by name, inside the JSON node its caller has opened;
//   - operator== and operator!= compare every member.
// Enumerations (nested X::E and the top-level Categories):
//   - cereal::save_minimal(archive, value) is the value's name ("" for a
//     value without one);
//   - cereal::load_minimal(archive, value, name) sets the value of a name;
//     a name the enumeration does not have gives the zero value.
// Every type is a Qt metatype named by its fully qualified name, e.g.
// "vantor::db::ActivityCodeArrayForCompany::Data".

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/core/dbtypes/ComplexTypeBase.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTime>

#include <experimental/optional>
#include <string>
#include <type_traits>

namespace vantor {
namespace db {

using IntList = QList<int>;
// A time of day that may be absent; written as "" when absent.
using OptionalTime = std::experimental::optional<QTime>;

// The types.
#define DB_RECORD(X) class X : public ComplexTypeBase { public:
#define DB_FIELDS(X) explicit X(int version = 0); int version_;
#define DB_RECORD_END() };
#define DB_NESTED(X, Y) struct Y { Y();
#define DB_NESTED_END() };
#define DB_ENUM(X, E) enum class E : qint32 {
#define DB_ENUM_END() };
#define DB_TOP_ENUM(E) enum class E : qint32 {
#define DB_TOP_ENUM_END() };
#define DB_VALUE(V) V,
#define DB_FIELD(T, N) T N##_{};
#define DB_FIELD_INIT(T, N, I) T N##_{I};
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"

// True for the records of the table, top-level and nested.
template <class T>
struct IsColumnRecord : std::false_type {};

#define DB_RECORD(X) template <> struct IsColumnRecord<X> : std::true_type {};
#define DB_NESTED(X, Y) template <> struct IsColumnRecord<X::Y> : std::true_type {};
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"

// JSON functions and comparison of the records. The serialize functions exist
// for cereal::JSONOutputArchive and cereal::JSONInputArchive.
#define DB_COLUMN_RECORD_FUNCTIONS(T)                                   \
    template <class Archive>                                           \
    void serialize(Archive& archive, T& value);                        \
    bool operator==(T const& left, T const& right);                    \
    inline bool operator!=(T const& left, T const& right) { return !(left == right); }
#define DB_RECORD(X) DB_COLUMN_RECORD_FUNCTIONS(X)
#define DB_NESTED(X, Y) DB_COLUMN_RECORD_FUNCTIONS(X::Y)
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
#undef DB_COLUMN_RECORD_FUNCTIONS

} // namespace db
} // namespace vantor

// Text forms of the enumerations, for cereal::JSONOutputArchive (save) and
// cereal::JSONInputArchive (load).
namespace cereal {
#define DB_COLUMN_ENUM_FUNCTIONS(T)                                                     \
    template <class Archive>                                                           \
    std::string save_minimal(Archive const& archive, T const& value);                  \
    template <class Archive>                                                           \
    void load_minimal(Archive const& archive, T& value, std::string const& name);
#define DB_ENUM(X, E) DB_COLUMN_ENUM_FUNCTIONS(vantor::db::X::E)
#define DB_TOP_ENUM(E) DB_COLUMN_ENUM_FUNCTIONS(vantor::db::E)
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
#undef DB_COLUMN_ENUM_FUNCTIONS
} // namespace cereal

// Qt metatypes, each named by the type's fully qualified name.
#define DB_RECORD(X) Q_DECLARE_METATYPE(vantor::db::X)
#define DB_NESTED(X, Y) Q_DECLARE_METATYPE(vantor::db::X::Y)
#define DB_ENUM(X, E) Q_DECLARE_METATYPE(vantor::db::X::E)
#define DB_TOP_ENUM(E) Q_DECLARE_METATYPE(vantor::db::E)
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
