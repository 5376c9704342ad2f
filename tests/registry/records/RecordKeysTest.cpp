// The plug-in's record registrations, seen from a program that links the
// plug-in and includes no record header: every key is in all four maps of the
// record registry and in none of the enumeration registry.

#include "tests/registry/records/RecordMemberTables.h"

#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"

#include <gtest/gtest.h>

using vexo::serialization::DTOSerializers;
using vexo::serialization::EnumSerializers;

TEST(RecordKeys, EveryRecordIsInTheFourRecordMapsOnly)
{
    for (const recordtest::RecordTable& table : recordtest::recordTables()) {
        const std::string key = table.key;
        SCOPED_TRACE(key);
        EXPECT_EQ(DTOSerializers::serializers.count(key), 1u);
        EXPECT_EQ(DTOSerializers::deserializers.count(key), 1u);
        EXPECT_EQ(DTOSerializers::qserializers.count(key), 1u);
        EXPECT_EQ(DTOSerializers::qdeserializers.count(key), 1u);
        EXPECT_EQ(EnumSerializers::serializers.count(key), 0u);
        EXPECT_EQ(EnumSerializers::deserializers.count(key), 0u);
        EXPECT_EQ(EnumSerializers::qserializers.count(key), 0u);
        EXPECT_EQ(EnumSerializers::qdeserializers.count(key), 0u);
    }
}

TEST(RecordKeys, ElementTypesOfListsAreNotRegisteredByThemselves)
{
    for (const char* key : {"vantor::common::ActivityInterval", "vantor::common::DetailedActivity",
                            "vantor::common::ReportColumn", "vantor::common::RelativeInterval"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(DTOSerializers::serializers.count(key), 0u);
        EXPECT_EQ(DTOSerializers::qdeserializers.count(key), 0u);
    }
}
