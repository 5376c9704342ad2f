// The dispatch from an EnumType to the name conversion of its database enumeration.
// The concurrency test comes first: it must see both tables still unfilled.
#include "serialization/DatabaseEnumDispatch.h"

#include "host/core/db/DatabaseEnums.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using vantor::common::DeserializeEnum;
using vantor::common::SerializeEnum;
using vantor::db::EnumType;
using vantor::db::typedEnumCall;
using vantor::db::UserGender;

namespace {

// Dispatches SerializeEnum for type and returns the QString name.
QString nameOf(EnumType type, QVariant const& value)
{
    return typedEnumCall<SerializeEnum, QString, QVariant const&>(type, value);
}

// Starts from a QString variant, so the tests can see that reading replaces both the content and
// the type.
QVariant valueOf(EnumType type, QString const& name)
{
    QVariant value("previous content");
    typedEnumCall<DeserializeEnum, void, QVariant&, QString const&>(type, value, name);
    return value;
}

} // namespace

TEST(DatabaseEnumDispatch, FirstCallsFromManyThreadsAtOnce)
{
    // Each thread makes its first calls in both directions at the same moment.
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<QString> names(kThreads);
    std::vector<QVariant> values(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // ready is atomic, so every thread's busy-wait sees all the increments and no thread
            // starts before all have started.
            ++ready;
            while (ready < kThreads) {
            }
            // Each thread names one enumeration and reads another, so both directions are first
            // used concurrently.
            names[i] = nameOf(EnumType::UserGender, QVariant::fromValue(UserGender::Male));
            values[i] = valueOf(EnumType::ACUAcuType, "Turnstile");
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(names[i], "Male");
        EXPECT_EQ(values[i].value<vantor::db::ACUAcuType>(), vantor::db::ACUAcuType::Turnstile);
    }
}

TEST(DatabaseEnumDispatch, NamesAValueByMetaTypeOrByQtsConversion)
{
    EXPECT_EQ(nameOf(EnumType::UserGender, QVariant::fromValue(UserGender::Female)), "Female");
    // An int variant goes through Qt's conversion, so 2 names Female. Text that is not a number,
    // or an empty variant, gives Unknown, and a value with no name gives an empty string.
    EXPECT_EQ(nameOf(EnumType::UserGender, QVariant(2)), "Female");
    EXPECT_EQ(nameOf(EnumType::UserGender, QVariant(QString("abc"))), "Unknown");
    EXPECT_EQ(nameOf(EnumType::UserGender, QVariant()), "Unknown");
    EXPECT_EQ(nameOf(EnumType::UserGender, QVariant::fromValue(static_cast<UserGender>(42))), "");
}

TEST(DatabaseEnumDispatch, ReplacesTheVariantWithTheEnumerationsMetaType)
{
    const QVariant value = valueOf(EnumType::UserGender, "Male");
    EXPECT_EQ(value.userType(), qMetaTypeId<UserGender>());
    EXPECT_EQ(value.value<UserGender>(), UserGender::Male);
    // The host's converter decides for a name the enumeration does not have.
    EXPECT_EQ(valueOf(EnumType::UserGender, "male").value<UserGender>(), UserGender::Unknown);
}

TEST(DatabaseEnumDispatch, ATypeWithoutARowFailsAndChangesNothing)
{
    // Type 9 has no row, so calling the empty std::function throws bad_function_call, and the
    // variant is left as it was.
    EXPECT_THROW(nameOf(static_cast<EnumType>(9), QVariant(1)), std::bad_function_call);
    QVariant value("kept");
    EXPECT_THROW((typedEnumCall<DeserializeEnum, void, QVariant&, QString const&>(static_cast<EnumType>(9), value, "x")),
                 std::bad_function_call);
    EXPECT_EQ(value, QVariant("kept"));
    // A row for the type exists here, and with this value it returns Male.
    EXPECT_EQ(nameOf(static_cast<EnumType>(46), QVariant::fromValue(UserGender::Male)), "Male");
}

TEST(DatabaseEnumDispatch, BothDirectionsCoverExactlyTheTablesTypes)
{
    int rows = 0;
    // Sweeps a range wider than the table, -1 to 260. A type must dispatch in both directions
    // exactly when db::toString names it, and 167 types must do so.
    for (int number = -1; number <= 260; ++number) {
        const EnumType type = static_cast<EnumType>(number);
        bool serializes = true;
        bool deserializes = true;
        try {
            // The value and the name do not matter; the only question is whether the call throws.
            nameOf(type, QVariant(0));
        } catch (std::bad_function_call const&) {
            serializes = false;
        }
        try {
            valueOf(type, "x");
        } catch (std::bad_function_call const&) {
            deserializes = false;
        }
        EXPECT_EQ(serializes, deserializes) << number;
        EXPECT_EQ(serializes, !vantor::db::toString(type).isEmpty()) << number;
        rows += serializes ? 1 : 0;
    }
    EXPECT_EQ(rows, 167);
}

TEST(DatabaseEnumDispatch, EveryNameRoundTripsThroughBothInstances)
{
// X is expanded once for each row of the enumeration table. For each row it walks values from 0
// upward until toString gives an empty name, so values after the first unnamed one are not
// visited.
#define X(number, name, values)                                                                  \
    for (int v = 0;; ++v) {                                                                      \
        const QString text = vantor::db::toString(static_cast<vantor::db::name>(v));             \
        if (text.isEmpty())                                                                      \
            break;                                                                               \
        const QVariant value = valueOf(EnumType::name, text);                                    \
        EXPECT_EQ(value.userType(), qMetaTypeId<vantor::db::name>()) << #name;                   \
        EXPECT_EQ(nameOf(EnumType::name, value), text) << #name;                                 \
    }
#include "host/core/db/DatabaseEnumTable.h"
#undef X
}
