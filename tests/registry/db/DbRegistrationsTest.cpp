// Every host database column type, as a program that links the plug-in sees it:
// its key in all four maps of DTOSerializers and in none of EnumSerializers, and
// each key's handlers working on that key's own type. The list of types is
// generated from the host's table, the same one the plug-in registers from.

#include "tests/registry/db/DbTestSupport.h"

#include "host/core/serialization/EnumSerializers.h"

#include <gtest/gtest.h>

#include <QMetaType>

#include <functional>
#include <set>
#include <vector>

using namespace dbtest;
using vexo::serialization::EnumSerializers;

namespace {

enum class Shape { TopRecord, NestedRecord, NestedEnum, TopEnum };

struct DbType
{
    std::string key;
    Shape shape;
    // Runs the four handlers of the key on values of the table's type.
    std::function<void()> checkHandlers;
};

template <class T>
bool sameValue(const T& left, const T& right)
{
    return left == right;
}

// A value to read over: every field of a record changed from what it holds, so that a
// reader that leaves a member alone is seen.
template <class T>
void alter(T& value);

// Declared for each record, defined below from the table.
#define DB_NESTED(X, Y) void alterFields(vantor::db::X::Y& value);
#define DB_FIELDS(X) void alterFields(vantor::db::X& value);
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"

void alterOther(QString& value)
{
    value += QStringLiteral("x");
}
void alterOther(QByteArray& value)
{
    value += "x";
}
void alterOther(QDate& value)
{
    value = value.isValid() ? value.addDays(1) : QDate(2001, 2, 3);
}
void alterOther(QDateTime& value)
{
    value = value.isValid() ? value.addSecs(1) : QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
}
void alterOther(vantor::db::OptionalTime& value)
{
    value = value ? value->addSecs(1) : QTime(4, 5, 6);
}
template <class T>
void alterOther(QList<T>& list)
{
    T item{};
    alter(item);
    list.append(item);
}

template <class T>
void alter(T& value)
{
    if constexpr (std::is_same<T, bool>::value)
        value = !value;
    else if constexpr (std::is_enum<T>::value)
        value = static_cast<T>(static_cast<qint64>(value) + 1);
    else if constexpr (std::is_arithmetic<T>::value)
        value += 3;
    else if constexpr (vantor::db::IsColumnRecord<T>::value)
        alterFields(value);
    else
        alterOther(value);
}

#define DB_NESTED(X, Y) void alterFields(vantor::db::X::Y& value) {
#define DB_NESTED_END() }
#define DB_FIELDS(X) void alterFields(vantor::db::X& value) {
#define DB_RECORD_END() }
#define DB_FIELD(T, N) alter(value.N##_);
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"

template <class T>
T altered(T value)
{
    alter(value);
    return value;
}

// `defaultValue` is the host's default of T, `start` a value to read over.
template <class T>
DbType typeOf(const char* key, Shape shape, T defaultValue, T start)
{
    DbType type{key, shape, {}};
    type.checkHandlers = [key, defaultValue, start]() {
        SCOPED_TRACE(key);
        const int id = qMetaTypeId<T>();
        EXPECT_STREQ(QMetaType::typeName(id), key);
        const QJsonValue expected = hostJson(defaultValue);
        ASSERT_EQ(expected.isObject(), !std::is_enum<T>::value);

        // Kind 3: a variant that holds nothing is written as the default value.
        EXPECT_EQ(writeVariant(key, QVariant()), expected);
        // Kind 1: the value at the pointer.
        EXPECT_EQ(writePointer(key, &defaultValue).value("value"), expected);
        // Kind 2: read in place over another value.
        ASSERT_FALSE(sameValue(start, defaultValue));
        T value = start;
        readPointer(key, documentOf(expected), &value);
        EXPECT_TRUE(sameValue(value, defaultValue));
        // Kind 4: the variant ends up holding T, whatever it held before.
        QVariant variant(7);
        readVariant(key, documentOf(expected), variant);
        ASSERT_EQ(variant.userType(), id);
        EXPECT_TRUE(sameValue(variant.value<T>(), defaultValue));
    };
    return type;
}

const std::vector<DbType>& allTypes()
{
    static const std::vector<DbType> types = [] {
        std::vector<DbType> list;
#define DB_RECORD(X)                                                                               \
    list.push_back(typeOf<vantor::db::X>("vantor::db::" #X, Shape::TopRecord, vantor::db::X(0),    \
                                         altered(vantor::db::X(7))));
#define DB_NESTED(X, Y)                                                                            \
    list.push_back(typeOf<vantor::db::X::Y>("vantor::db::" #X "::" #Y, Shape::NestedRecord,        \
                                            vantor::db::X::Y(), altered(vantor::db::X::Y())));
#define DB_ENUM(X, E)                                                                              \
    list.push_back(typeOf<vantor::db::X::E>("vantor::db::" #X "::" #E, Shape::NestedEnum,          \
                                            static_cast<vantor::db::X::E>(0),                      \
                                            static_cast<vantor::db::X::E>(1)));
#define DB_TOP_ENUM(E)                                                                             \
    list.push_back(typeOf<vantor::db::E>("vantor::db::" #E, Shape::TopEnum,                        \
                                         static_cast<vantor::db::E>(0),                            \
                                         static_cast<vantor::db::E>(1)));
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
        return list;
    }();
    return types;
}

} // namespace

TEST(DbColumnRegistrations, EveryTypeIsInAllFourRecordMapsAndInNoEnumMap)
{
    std::set<std::string> keys;
    int counts[4] = {0, 0, 0, 0};
    for (const DbType& type : allTypes()) {
        const std::string& key = type.key;
        keys.insert(key);
        ++counts[static_cast<int>(type.shape)];
        EXPECT_TRUE(DTOSerializers::serializers.count(key)) << key;
        EXPECT_TRUE(DTOSerializers::deserializers.count(key)) << key;
        EXPECT_TRUE(DTOSerializers::qserializers.count(key)) << key;
        EXPECT_TRUE(DTOSerializers::qdeserializers.count(key)) << key;
        EXPECT_FALSE(EnumSerializers::serializers.count(key)) << key;
        EXPECT_FALSE(EnumSerializers::deserializers.count(key)) << key;
        EXPECT_FALSE(EnumSerializers::qserializers.count(key)) << key;
        EXPECT_FALSE(EnumSerializers::qdeserializers.count(key)) << key;
    }
    EXPECT_EQ(keys.size(), 123u);
    EXPECT_EQ(counts[static_cast<int>(Shape::TopRecord)], 41);
    EXPECT_EQ(counts[static_cast<int>(Shape::NestedRecord)], 62);
    EXPECT_EQ(counts[static_cast<int>(Shape::NestedEnum)], 19);
    EXPECT_EQ(counts[static_cast<int>(Shape::TopEnum)], 1);
}

// A key wired to the wrong type or to the other handler family writes or reads
// something else than the host writes for that key's type.
TEST(DbColumnRegistrations, EveryKeysHandlersServeItsOwnType)
{
    for (const DbType& type : allTypes())
        type.checkHandlers();
}
