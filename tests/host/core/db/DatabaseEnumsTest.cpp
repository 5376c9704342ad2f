/*
 * Checks the generated database enums against the X-macro table in DatabaseEnumTable.h. Each test
 * defines X, includes the table so that every row expands into checks, and then undefines X. A row
 * gives an EnumType number, an enum name and its values. The tests cover meta-type registration,
 * the EnumType numbers and their name lookup in both directions, and the value names of each enum.
 */
#include "host/core/db/DatabaseEnums.h"

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

#include <set>

using vantor::db::EnumType;

// Runs first: nothing in this process has asked for a meta type id yet, so the names
// are known only if the library registered them when it loaded.
TEST(DatabaseEnums, MetaTypesAreRegisteredByNameAtLoad)
{
// For each row, the qualified name must already be registered with QMetaType and be known to
// QVariant as a user type.
#define X(number, name, values)                                                 \
    EXPECT_NE(QMetaType::type("vantor::db::" #name), 0) << #name;               \
    EXPECT_EQ(QVariant::nameToType("vantor::db::" #name), QVariant::UserType) << #name;
#include "host/core/db/DatabaseEnumTable.h"
#undef X
}

TEST(DatabaseEnums, EnumTypeNumbersAndNames)
{
    std::set<int> numbers;
#define X(number, name, values)                                                        \
    EXPECT_EQ(static_cast<int>(EnumType::name), number);                               \
    EXPECT_EQ(vantor::db::stringToEnumType(QStringLiteral(#name)), EnumType::name);    \
    EXPECT_EQ(vantor::db::toString(EnumType::name), QStringLiteral(#name));            \
    numbers.insert(number);
#include "host/core/db/DatabaseEnumTable.h"
#undef X
    // There are 167 rows numbered 4 to 203: the range holds 200 numbers, and 200 minus the 33 gaps
    // listed below gives 167.
    EXPECT_EQ(numbers.size(), 167u);
    EXPECT_EQ(*numbers.begin(), 4);
    EXPECT_EQ(*numbers.rbegin(), 203);
    const std::set<int> gaps = {9, 12, 14, 15, 23, 26, 27, 31, 37, 43, 51, 60, 64, 71, 73, 74, 76, 79, 82, 86, 103,
                                118, 120, 121, 122, 123, 126, 129, 130, 140, 150, 162, 167};
    // Each number in the range must be either in the table or in gaps, never both and never
    // neither.
    for (int n = 4; n <= 203; ++n)
        EXPECT_NE(numbers.count(n), gaps.count(n)) << n;

    // Lookup takes only the bare, case-exact name; a qualified or lowercase name gives Invalid.
    EXPECT_EQ(vantor::db::stringToEnumType("vantor::db::UserGender"), EnumType::Invalid);
    EXPECT_EQ(vantor::db::stringToEnumType("usergender"), EnumType::Invalid);
    // 9 is one of the gaps, so its name is empty.
    EXPECT_EQ(vantor::db::toString(static_cast<EnumType>(9)), QString());
}

TEST(DatabaseEnums, ValueNamesRoundTripAndUnknownNamesGiveTheZeroValue)
{
// Tries the values 0 to 63 of each enum and skips those without a name. Every named value must
// round-trip through both stringTo<name> and enumFromString, and each enum needs at least two
// named values. An unknown name maps to the zero value, and -1 has no name.
#define X(number, name, values)                                                                       \
    {                                                                                                 \
        using E = vantor::db::name;                                                                   \
        int count = 0;                                                                                \
        for (int value = 0; value < 64; ++value) {                                                    \
            const QString text = vantor::db::toString(static_cast<E>(value));                        \
            if (text.isEmpty())                                                                       \
                continue;                                                                             \
            EXPECT_EQ(vantor::db::stringTo##name(text), static_cast<E>(value)) << #name;              \
            EXPECT_EQ(vantor::db::enumFromString<E>(text), static_cast<E>(value)) << #name;           \
            ++count;                                                                                  \
        }                                                                                             \
        EXPECT_GE(count, 2) << #name;                                                                 \
        EXPECT_EQ(vantor::db::stringTo##name(QStringLiteral("NoSuchValue")), static_cast<E>(0)) << #name; \
        EXPECT_EQ(vantor::db::toString(static_cast<E>(-1)), QString()) << #name;                      \
    }
#include "host/core/db/DatabaseEnumTable.h"
#undef X
    EXPECT_EQ(vantor::db::toString(vantor::db::UserGender::Female), "Female");
    EXPECT_EQ(vantor::db::stringToACUAcuType("Turnstile"), vantor::db::ACUAcuType::Turnstile);
    EXPECT_EQ(vantor::db::enumFromString<vantor::db::EntityType>("User"), vantor::db::EntityType::User);
    EXPECT_EQ(vantor::db::enumFromString<vantor::db::RelationType>("nope"), vantor::db::RelationType::Invalid);
}
