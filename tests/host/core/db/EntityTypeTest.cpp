/*
 * Checks that the entity and relation type enumerations agree with the X-macro tables they are
 * built from. Each table entry `X(name, number)` is expanded into three checks: the enumerator has
 * that number, `toString` gives back the entry's name, and `stringToEntityType` or
 * `stringToRelationType` maps the name back to the enumerator. A further test checks that unknown
 * names parse to `Invalid` and unknown numbers turn into a null string.
 */
#include "host/core/db/EntityType.h"
#include "host/core/db/RelationType.h"

#include <gtest/gtest.h>

using vantor::db::EntityType;
using vantor::db::RelationType;

TEST(HostTypeNames, EntityTypesRoundTripByName)
{
// Every entry in the table becomes these three checks. Adding a row to the table therefore tests
// it with no change here.
#define X(name, number)                                                              \
    EXPECT_EQ(static_cast<int>(EntityType::name), number);                           \
    EXPECT_EQ(vantor::db::toString(EntityType::name), QStringLiteral(#name));         \
    EXPECT_EQ(vantor::db::stringToEntityType(QStringLiteral(#name)), EntityType::name);
#include "host/core/db/EntityTypeTable.h"
#undef X
}

TEST(HostTypeNames, RelationTypesRoundTripByName)
{
#define X(name, number)                                                                \
    EXPECT_EQ(static_cast<int>(RelationType::name), number);                           \
    EXPECT_EQ(vantor::db::toString(RelationType::name), QStringLiteral(#name));         \
    EXPECT_EQ(vantor::db::stringToRelationType(QStringLiteral(#name)), RelationType::name);
#include "host/core/db/RelationTypeTable.h"
#undef X
}

TEST(HostTypeNames, UnknownNamesAndNumbers)
{
    // Name matching is exact and case-sensitive. A lowercase spelling of a type name gives
    // Invalid, and so does the empty string.
    EXPECT_EQ(vantor::db::stringToEntityType("user"), EntityType::Invalid);
    EXPECT_EQ(vantor::db::stringToEntityType(""), EntityType::Invalid);
    // Extra trailing characters are not trimmed away before matching.
    EXPECT_EQ(vantor::db::stringToRelationType("Selvaran_HFEDoorsRelation "), RelationType::Invalid);
    // A number with no table entry converts to a null QString rather than to some placeholder
    // name. This holds both above the range and for negative numbers.
    EXPECT_EQ(vantor::db::toString(static_cast<EntityType>(9999)), QString());
    EXPECT_EQ(vantor::db::toString(static_cast<RelationType>(-1)), QString());
}
