// What the plug-in's load leaves behind, checked from a program that links the
// plug-in but includes none of its enumeration headers: the registries and Qt's
// metatypes are all it can see.

#include <cereal/archives/json.hpp>
#include <cereal/types/polymorphic.hpp>

#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"
#include "registry/startup/RegistrationStartup.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include <sstream>

using vexo::serialization::DTOSerializers;
using vexo::serialization::EnumSerializers;

namespace {

// The 47 enumeration names, written without their namespace. The tests below also check the
// literal 47 (the array size, the map sizes and the load totals), so adding or removing a name
// here means changing those numbers too.
const char* const kEnumerations[] = {
    "ActivityLayer", "AdminAccessLevel", "BalanceStatus", "BatchEmailType", "CardDisplayFormat",
    "CardState", "CheckUserResponse", "CompatibilityFunction", "CompatibilityMode", "ConnectionMode",
    "DatabaseType", "DateFilterRegion", "EntityChange", "EventSeverity", "FingerprintResult",
    "FirmwareTarget", "FirmwareUpdateStatus", "ImportExportErrorCodes", "IncompatibilityCode",
    "PendingEditType", "RecurringHolidayTimeUnit", "RelationChange", "RelativeDateFilters",
    "RelativeIntervals", "ReportColumnCategories", "ReportColumnTypes", "ReportDebugLevel",
    "ReportDocumentCount", "ReportLevel", "ReportTypes", "ReportUserIdentifier", "ResourceLockType",
    "RuvanBerWorktimeHandling", "SMTPEncryptionType", "SMTPSSLTolerance", "SelvaranImportStatus",
    "SethrixData", "TerminalFirmwareTarget", "TerminalHeartbeatResponseOperation", "TerminalIdleSetup",
    "TutorialStep", "TutorialStepState", "UploadRequestResult", "UserDataColumns",
    "WorktimeDataFormat", "WorktimeImportIdentifier", "ZardoIncludedFiles",
};

std::string keyOf(const char* name)
{
    // Builds the key that the serializer maps and QMetaType both use. For example, "CardState"
    // becomes "vantor::common::CardState".
    return std::string("vantor::common::") + name;
}

} // namespace

// Runs first: nothing of any enumeration has been used in this process yet.
TEST(RegistrationStartup, AFreshProcessReadsAVariantOfARegisteredEnumeration)
{
    QVariant variant;
    std::istringstream is(R"({"value": "IncludeFuture"})");
    cereal::JSONInputArchive archive(is);
    // at() throws std::out_of_range when the key is missing, which fails the test instead of
    // calling an empty handler. The handler reads the member named "value" from the archive into
    // the variant.
    EnumSerializers::qdeserializers.at("vantor::common::DateFilterRegion")(archive, variant,
                                                                           std::string("value"));
    ASSERT_TRUE(variant.isValid());
    EXPECT_STREQ(variant.typeName(), "vantor::common::DateFilterRegion");
    EXPECT_EQ(variant.userType(), QMetaType::type("vantor::common::DateFilterRegion"));
    // The payload is read as an int, which relies on the 4-byte size checked in the metatype test.
    // "IncludeFuture" is expected to be stored as 1.
    EXPECT_EQ(*static_cast<const int*>(variant.constData()), 1);
}

TEST(RegistrationStartup, EveryEnumerationIsInAllFourEnumMapsAndInNoRecordMap)
{
    EXPECT_EQ(std::size(kEnumerations), 47u);
    for (const char* name : kEnumerations) {
        const std::string key = keyOf(name);
        // Each key must be in all four enumeration maps and in none of the record maps, so no name
        // is registered as both an enumeration and a record.
        EXPECT_TRUE(EnumSerializers::serializers.count(key)) << key;
        EXPECT_TRUE(EnumSerializers::deserializers.count(key)) << key;
        EXPECT_TRUE(EnumSerializers::qserializers.count(key)) << key;
        EXPECT_TRUE(EnumSerializers::qdeserializers.count(key)) << key;
        EXPECT_FALSE(DTOSerializers::serializers.count(key)) << key;
        EXPECT_FALSE(DTOSerializers::deserializers.count(key)) << key;
        EXPECT_FALSE(DTOSerializers::qserializers.count(key)) << key;
        EXPECT_FALSE(DTOSerializers::qdeserializers.count(key)) << key;
    }
    // Together with the per-name checks, a size of 47 means the maps hold no enumeration beyond
    // this list.
    EXPECT_EQ(EnumSerializers::serializers.size(), 47u);
    EXPECT_EQ(EnumSerializers::qdeserializers.size(), 47u);
}

// Every enumeration is known to Qt from the load on, under its key, as a
// 4-byte enumeration.
TEST(RegistrationStartup, EveryEnumerationIsAQtMetatypeUnderItsKey)
{
    for (const char* name : kEnumerations) {
        const std::string key = keyOf(name);
        // QMetaType::type returns UnknownType for a name Qt has never registered.
        const int id = QMetaType::type(key.c_str());
        ASSERT_NE(id, QMetaType::UnknownType) << key;
        // Mapping the id back to its name shows the key itself is the registered name.
        EXPECT_EQ(key, QMetaType::typeName(id));
        EXPECT_EQ(QMetaType::sizeOf(id), 4) << key;
        EXPECT_TRUE(QMetaType::typeFlags(id) & QMetaType::IsEnumeration) << key;
    }
}

// cereal's polymorphic tables are the same objects in the plug-in and here.
TEST(RegistrationStartup, PolymorphicTablesAreSharedWithThePlugin)
{
    using namespace cereal::detail;
    // The call is expected to return 3. The three comparisons that follow check that each table
    // address the registration code reports is the same instance that StaticObject resolves to in
    // this executable.
    EXPECT_EQ(vexo::serialization::RegistrationStartup::ensurePolymorphicTables(), 3);
    EXPECT_EQ(vexo::serialization::RegistrationStartup::casterTable(),
              &StaticObject<PolymorphicCasters>::getInstance());
    EXPECT_EQ(vexo::serialization::RegistrationStartup::outputBindingMap(),
              &StaticObject<OutputBindingMap<cereal::JSONOutputArchive>>::getInstance());
    EXPECT_EQ(vexo::serialization::RegistrationStartup::inputBindingMap(),
              &StaticObject<InputBindingMap<cereal::JSONInputArchive>>::getInstance());
}

// The load counted every registration of the plug-in, and nothing else.
TEST(RegistrationStartup, TheLoadCountsEveryRegistration)
{
    using vexo::serialization::RegistrationStartup;
    // totalsAtLoad is a snapshot taken when the plug-in loaded, so it does not change with the
    // edits below. registeredTotals recounts the maps on every call.
    const RegistrationStartup::Totals atLoad = RegistrationStartup::totalsAtLoad();
    EXPECT_EQ(atLoad.enumerations, 47);
    EXPECT_EQ(atLoad.records, 46);
    EXPECT_EQ(atLoad.databaseTypes, 123);
    EXPECT_TRUE(atLoad == RegistrationStartup::kExpectedTotals);

    // A stray registration, or one missing from a map, changes the count.
    DTOSerializers::qdeserializers["vantor::common::StrayRecord"] = nullptr;
    // With the stray key in only one of the four record maps, the maps disagree, and the record
    // count is reported as -1 rather than as a number.
    EXPECT_EQ(RegistrationStartup::registeredTotals().records, -1);
    DTOSerializers::serializers["vantor::common::StrayRecord"] = nullptr;
    DTOSerializers::deserializers["vantor::common::StrayRecord"] = nullptr;
    DTOSerializers::qserializers["vantor::common::StrayRecord"] = nullptr;
    // Once the key is in all four maps, it counts as one more record: 46 + 1 = 47.
    EXPECT_EQ(RegistrationStartup::registeredTotals().records, 47);
    // The stray key is erased from every map because the maps are static and shared by every later
    // test in this process.
    DTOSerializers::serializers.erase("vantor::common::StrayRecord");
    DTOSerializers::deserializers.erase("vantor::common::StrayRecord");
    DTOSerializers::qserializers.erase("vantor::common::StrayRecord");
    DTOSerializers::qdeserializers.erase("vantor::common::StrayRecord");
    // After the erase, the recount must equal the expected totals again.
    EXPECT_TRUE(RegistrationStartup::registeredTotals() == RegistrationStartup::kExpectedTotals);
}
