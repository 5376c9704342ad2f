// JSON functions of the database column types: the records' serialize
// functions and the enumerations' text forms, for cereal's JSON archives.

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/core/dbtypes/ColumnTypes.h"

#include <cmath>
#include <string>
#include <vector>

namespace vantor {
namespace db {
namespace detail {
// Internal to this file.
namespace {

using Output = cereal::JSONOutputArchive;
using Input = cereal::JSONInputArchive;

// ---- Enumeration names -------------------------------------------------

template <class E>
struct EnumName
{
    // One row of an enumeration's name list: the enumerator and its identifier as written in the
    // table, which DB_VALUE's #V turns into text.
    E value;
    char const* name;
};

// Not defined in general; only the enumerations of ColumnTypeTable.h get a definition, through the
// specialisations the macros below generate.
template <class E>
std::vector<EnumName<E>> const& enumNames();

// Opens a specialisation for T whose static vector is filled once, on the first call, by the
// DB_VALUE rows that follow; Current lets those rows name enumerators without repeating T.
#define DB_COLUMN_ENUM_NAMES_BEGIN(T)                                  \
    template <>                                                        \
    std::vector<EnumName<T>> const& enumNames<T>()                     \
    {                                                                  \
        using Current = T;                                             \
        static std::vector<EnumName<Current>> const names{
// Closes the brace list that DB_COLUMN_ENUM_NAMES_BEGIN opened and returns the one shared vector.
#define DB_COLUMN_ENUM_NAMES_END()                                     \
        };                                                             \
        return names;                                                  \
    }
// Nested (X::E) and top-level enumerations open the same kind of name list, and their END rows
// close it.
#define DB_ENUM(X, E) DB_COLUMN_ENUM_NAMES_BEGIN(X::E)
#define DB_ENUM_END() DB_COLUMN_ENUM_NAMES_END()
#define DB_TOP_ENUM(E) DB_COLUMN_ENUM_NAMES_BEGIN(E)
#define DB_TOP_ENUM_END() DB_COLUMN_ENUM_NAMES_END()
// Each value row becomes one entry, e.g. DB_VALUE(Active) gives {Current::Active, "Active"}.
#define DB_VALUE(V) {Current::V, #V},
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
#undef DB_COLUMN_ENUM_NAMES_BEGIN
#undef DB_COLUMN_ENUM_NAMES_END

template <class E>
std::string enumToName(E value)
{
    // A linear search in table order; a value with no entry, such as one cast from an unlisted
    // int, gives "".
    for (auto const& entry : enumNames<E>()) {
        if (entry.value == value)
            return entry.name;
    }
    return std::string();
}

// A name the enumeration does not have gives the zero value, never what the
// target held before.
template <class E>
E enumFromName(std::string const& name)
{
    // Names compare exactly, so "active" does not match an entry "Active".
    for (auto const& entry : enumNames<E>()) {
        if (name == entry.name)
            return entry.value;
    }
    // E{} is the enumerator numbered 0, which is the first row, since the header declares the
    // enumerators without explicit values.
    return E{};
}

// ---- Writing one value at the archive's position ------------------------
// The member name, when there is one, has been set on the archive before.

void put(Output& archive, int value) { archive(value); }
void put(Output& archive, bool value) { archive(value); }

void put(Output& archive, double value)
{
    // RapidJSON would leave a broken document behind for NaN and infinity.
    if (!std::isfinite(value))
        throw cereal::Exception("JSON cannot hold the non-finite number " + std::to_string(value));
    archive(value);
}

void put(Output& archive, QString const& value) { archive(value.toStdString()); }
// The bytes are stored as Base64 text, which get reads back through fromBase64.
void put(Output& archive, QByteArray const& value) { archive(value.toBase64().toStdString()); }

void put(Output& archive, QDate const& value)
{
    // An invalid or null date is written as "", which get reads back as a null QDate.
    archive(value.isValid() ? value.toString(Qt::ISODate).toStdString() : std::string());
}

void put(Output& archive, QDateTime const& value)
{
    // Converted to UTC first, so two values for the same instant in different zones give the same
    // text.
    archive(value.isValid() ? value.toUTC().toString(Qt::ISODateWithMs).toStdString() : std::string());
}

void put(Output& archive, OptionalTime const& value)
{
    // An absent time is written as ""; a present one goes through fromTime, which appends +00:00.
    archive(value ? ComplexTypeBase::fromTime(*value).toStdString() : std::string());
}

template <class E>
typename std::enable_if<std::is_enum<E>::value>::type put(Output& archive, E const& value)
{
    // Writes the enumerator's name rather than its number, through the save_minimal defined at the
    // end of this file.
    archive(cereal::save_minimal(archive, value));
}

template <class R>
typename std::enable_if<IsColumnRecord<R>::value>::type put(Output& archive, R const& value)
{
    // Opens a JSON object for the record; serialize writes its named members into it. The
    // const_cast is needed because serialize takes a non-const reference for both directions, and
    // the output path only reads the members.
    archive.startNode();
    serialize(archive, const_cast<R&>(value));
    archive.finishNode();
}

template <class T>
void put(Output& archive, QList<T> const& list)
{
    archive.startNode();
    // Turns the opened node into a JSON array, so the elements are written without names.
    archive.makeArray();
    for (T const& element : list)
        put(archive, element);
    archive.finishNode();
}

// ---- Reading one value at the archive's position ------------------------
// Wrong JSON types raise cereal::RapidJSONException, a missing named member
// cereal::Exception; the target keeps its value then.

void get(Input& archive, int& value) { archive(value); }
void get(Input& archive, bool& value) { archive(value); }
void get(Input& archive, double& value) { archive(value); }

// Reads the JSON string at the archive's position; a non-string raises before the caller's target
// is touched.
std::string getText(Input& archive)
{
    std::string text;
    archive(text);
    return text;
}

void get(Input& archive, QString& value) { value = QString::fromStdString(getText(archive)); }

void get(Input& archive, QByteArray& value)
{
    value = QByteArray::fromBase64(QByteArray::fromStdString(getText(archive)));
}

// Text that is no date (or date-time, or time) gives a null value.
void get(Input& archive, QDate& value)
{
    value = QDate::fromString(QString::fromStdString(getText(archive)), Qt::ISODate);
}

void get(Input& archive, QDateTime& value)
{
    value = QDateTime::fromString(QString::fromStdString(getText(archive)), Qt::ISODateWithMs);
}

void get(Input& archive, OptionalTime& value)
{
    // The "" written for an absent time is no time for toTime, so it comes back absent, as does
    // any other text that is no time.
    QTime const time = ComplexTypeBase::toTime(QString::fromStdString(getText(archive)));
    value = time.isValid() ? OptionalTime(time) : OptionalTime();
}

template <class E>
typename std::enable_if<std::is_enum<E>::value>::type get(Input& archive, E& value)
{
    // The name is read as plain text first; load_minimal then maps it, giving the zero value for
    // an unknown name.
    std::string const name = getText(archive);
    cereal::load_minimal(archive, value, name);
}

template <class R>
typename std::enable_if<IsColumnRecord<R>::value>::type get(Input& archive, R& value)
{
    // Expects a JSON object at this position; serialize then reads the record's members by name
    // from it.
    archive.startNode();
    serialize(archive, value);
    archive.finishNode();
}

template <class T>
void get(Input& archive, QList<T>& list)
{
    archive.startNode();
    cereal::size_type size = 0;
    // Gives the element count of the array node just opened.
    archive.loadSize(size);
    QList<T> elements;
    elements.reserve(static_cast<int>(size));
    for (cereal::size_type i = 0; i < size; ++i) {
        // Each element starts value-initialised, as the records and enumerations expect before
        // being read.
        T element{};
        get(archive, element);
        elements.append(element);
    }
    archive.finishNode();
    // The target is replaced only after every element has been read, so an exception part way
    // through leaves it as it was.
    list = elements;
}

// QStringList is read as the QList<QString> it derives from.
void get(Input& archive, QStringList& list) { get(archive, static_cast<QList<QString>&>(list)); }

// ---- One named member ---------------------------------------------------

template <class T>
void field(Output& archive, char const* name, T& value)
{
    // The name applies only to the next write, so it must come right before put.
    archive.setNextName(name);
    put(archive, static_cast<T const&>(value));
}

template <class T>
void field(Input& archive, char const* name, T& value)
{
    // As on output, the name applies only to the next read.
    archive.setNextName(name);
    get(archive, value);
}

} // namespace
} // namespace detail

// ---- The records' serialize functions -----------------------------------

#define DB_FIELDS(X)                                      \
    template <class Archive>                              \
    void serialize(Archive& archive, X& value)            \
    {                                                     \
        detail::field(archive, "version", value.version_);
// Closes the serialize body that DB_FIELDS opened after its "version" member; the DB_FIELD rows
// between fill it.
#define DB_RECORD_END() }
// Nested records have no version member; their serialize holds only their DB_FIELD rows.
#define DB_NESTED(X, Y)                                   \
    template <class Archive>                              \
    void serialize(Archive& archive, X::Y& value)         \
    {
#define DB_NESTED_END() }
// Each field travels under its name without the trailing underscore, e.g. a member count_ as
// "count"; DB_FIELD_INIT falls back to this row through ColumnTypeTableDefaults.h, so initialised
// fields are serialised too.
#define DB_FIELD(T, N) detail::field(archive, #N, value.N##_);
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"

// Explicit instantiations for the two JSON archives; the templates are defined only in this file,
// so no other archive has a serialize.
#define DB_COLUMN_RECORD_INSTANCES(T)                                                       \
    template void serialize<cereal::JSONOutputArchive>(cereal::JSONOutputArchive&, T&);     \
    template void serialize<cereal::JSONInputArchive>(cereal::JSONInputArchive&, T&);
#define DB_RECORD(X) DB_COLUMN_RECORD_INSTANCES(X)
#define DB_NESTED(X, Y) DB_COLUMN_RECORD_INSTANCES(X::Y)
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
#undef DB_COLUMN_RECORD_INSTANCES

} // namespace db
} // namespace vantor

// ---- The enumerations' text forms ----------------------------------------

namespace cereal {

// Defines, in namespace cereal where the header declared them, the text forms of one enumeration,
// and instantiates them for the JSON archives used above.
#define DB_COLUMN_ENUM_TEXT(T)                                                                      \
    template <class Archive>                                                                        \
    std::string save_minimal(Archive const&, T const& value)                                        \
    {                                                                                               \
        return vantor::db::detail::enumToName(value);                                               \
    }                                                                                               \
    template <class Archive>                                                                        \
    void load_minimal(Archive const&, T& value, std::string const& name)                            \
    {                                                                                               \
        value = vantor::db::detail::enumFromName<T>(name);                                          \
    }                                                                                               \
    template std::string save_minimal<JSONOutputArchive>(JSONOutputArchive const&, T const&);       \
    template void load_minimal<JSONInputArchive>(JSONInputArchive const&, T&, std::string const&);
#define DB_ENUM(X, E) DB_COLUMN_ENUM_TEXT(vantor::db::X::E)
// Top-level enumerations take the same text forms as nested ones.
#define DB_TOP_ENUM(E) DB_COLUMN_ENUM_TEXT(vantor::db::E)
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
#undef DB_COLUMN_ENUM_TEXT

} // namespace cereal
