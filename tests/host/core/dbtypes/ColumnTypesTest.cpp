// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/core/dbtypes/ColumnTypes.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace vantor::db;

namespace {

// The database column types the host keeps, by qualified name.
std::set<std::string> const expectedKeys{
    "vantor::db::ActivityCodeArrayForCompany", "vantor::db::AssignmentRules",
    "vantor::db::AttendanceFixedValue", "vantor::db::AttendanceFixedValueArray",
    "vantor::db::BatteryTestData", "vantor::db::Categories", "vantor::db::CheckedItem",
    "vantor::db::CheckedItemArray", "vantor::db::ColumnOverrideForTimelines",
    "vantor::db::CustomFieldValues", "vantor::db::DashboardNotifications",
    "vantor::db::DashboardWidgets", "vantor::db::DatabaseSchemaConfiguration",
    "vantor::db::EncipheredKeyData", "vantor::db::EncipheredKeyHistory",
    "vantor::db::EndpointArray", "vantor::db::Foo", "vantor::db::Foo_v1", "vantor::db::Geo",
    "vantor::db::ImportExportFormats", "vantor::db::ImportExportFormats_v0",
    "vantor::db::JobRequirementSettings", "vantor::db::MifareClassicSettings",
    "vantor::db::MifareDesfireSettings", "vantor::db::MifareUltralightSettings",
    "vantor::db::NTagSettings", "vantor::db::PageShortcuts", "vantor::db::Product",
    "vantor::db::RecordingInfo", "vantor::db::RecordingInfoArray",
    "vantor::db::RequirementTimeline", "vantor::db::SavedComponent",
    "vantor::db::SavedFilterFilter", "vantor::db::SavedPage", "vantor::db::Store",
    "vantor::db::TarnelSettings", "vantor::db::TimeWithUnit", "vantor::db::TimeWithUnit_v0",
    "vantor::db::WorktimeColumn", "vantor::db::WorktimeColumnArray",
    "vantor::db::WorktimeColumnArrayForCompany", "vantor::db::WorktimeRequestHandlingSettings",
    "vantor::db::ActivityCodeArrayForCompany::Data", "vantor::db::AssignmentRules::Rule",
    "vantor::db::AssignmentRules::RuleConditions",
    "vantor::db::AssignmentRules::RuleConditionsOpLogic",
    "vantor::db::AssignmentRules::RuleRuleType", "vantor::db::AssignmentRules::RuleTimeframe",
    "vantor::db::BatteryTestData::Data", "vantor::db::ColumnOverrideForTimelines::Data",
    "vantor::db::CustomFieldValues::FieldValues", "vantor::db::DashboardWidgets::Widgets",
    "vantor::db::DatabaseSchemaConfiguration::Tables",
    "vantor::db::DatabaseSchemaConfiguration::TablesColumns",
    "vantor::db::DatabaseSchemaConfiguration::TablesColumnsDesignation",
    "vantor::db::DatabaseSchemaConfiguration::TablesDesignation",
    "vantor::db::EndpointArray::Endpoints", "vantor::db::EndpointArray::EndpointsEndpointType",
    "vantor::db::JobRequirementSettings::Requirements",
    "vantor::db::MifareClassicSettings::ApplicationKeyMode",
    "vantor::db::MifareClassicSettings::MadKeyMode", "vantor::db::MifareClassicSettings::Mode",
    "vantor::db::MifareClassicSettings::SectorLocation",
    "vantor::db::MifareDesfireSettings::FileType", "vantor::db::MifareDesfireSettings::Mode",
    "vantor::db::MifareUltralightSettings::Mode", "vantor::db::NTagSettings::Mode",
    "vantor::db::PageShortcuts::Items", "vantor::db::Product::Asd", "vantor::db::Product::AsdTzu",
    "vantor::db::Product::Awards", "vantor::db::Product::Dimensions",
    "vantor::db::Product::Reqstatus", "vantor::db::Product::Status",
    "vantor::db::RequirementTimeline::Timeline", "vantor::db::SavedComponent::ReportSettings",
    "vantor::db::SavedComponent::SavedFilter", "vantor::db::SavedComponent::Tables",
    "vantor::db::SavedComponent::TablesScroll", "vantor::db::SavedComponent::TablesSort",
    "vantor::db::SavedComponent::TablesSpecialIndexes",
    "vantor::db::SavedFilterFilter::AdminSelection",
    "vantor::db::SavedFilterFilter::AlternativeDateSelection",
    "vantor::db::SavedFilterFilter::BalancePeriodSelection",
    "vantor::db::SavedFilterFilter::CardSelection",
    "vantor::db::SavedFilterFilter::CertificatesFilter",
    "vantor::db::SavedFilterFilter::DateSelection",
    "vantor::db::SavedFilterFilter::EmailLogFilter", "vantor::db::SavedFilterFilter::EventFilter",
    "vantor::db::SavedFilterFilter::FennickPluginFilter",
    "vantor::db::SavedFilterFilter::KavrelPluginFilter",
    "vantor::db::SavedFilterFilter::KavrelPluginFilterWorktimeColumns",
    "vantor::db::SavedFilterFilter::LocationSelection",
    "vantor::db::SavedFilterFilter::MarvoldPluginFilter",
    "vantor::db::SavedFilterFilter::PatrolFilter",
    "vantor::db::SavedFilterFilter::PersonLocationFilter",
    "vantor::db::SavedFilterFilter::ProfileSelection",
    "vantor::db::SavedFilterFilter::ReportColumns", "vantor::db::SavedFilterFilter::ReportDayOff",
    "vantor::db::SavedFilterFilter::ReportGeneral",
    "vantor::db::SavedFilterFilter::RuvanPluginFilter",
    "vantor::db::SavedFilterFilter::SethrixPluginFilter",
    "vantor::db::SavedFilterFilter::SubjectSelection",
    "vantor::db::SavedFilterFilter::Surveillance",
    "vantor::db::SavedFilterFilter::TovuPluginFilter",
    "vantor::db::SavedFilterFilter::UserSelection",
    "vantor::db::SavedFilterFilter::VehicleSelection",
    "vantor::db::SavedFilterFilter::WorktimeCaching",
    "vantor::db::SavedFilterFilter::WorktimeSelection",
    "vantor::db::SavedFilterFilter::XefPluginFilter",
    "vantor::db::SavedFilterFilter::ZardoPluginFilter", "vantor::db::SavedPage::TabData",
    "vantor::db::Store::Stuff", "vantor::db::TarnelSettings::Mode",
    "vantor::db::TimeWithUnit::Unit", "vantor::db::TimeWithUnit_v0::Measure",
    "vantor::db::WorktimeColumn::OverrideValue", "vantor::db::WorktimeColumnArrayForCompany::Data",
    "vantor::db::WorktimeRequestHandlingSettings::CustomActivity",
    "vantor::db::WorktimeRequestHandlingSettings::DayOff",
    "vantor::db::WorktimeRequestHandlingSettings::NotificationTime",
    "vantor::db::WorktimeRequestHandlingSettings::OvertimeSchedule",
    "vantor::db::WorktimeRequestHandlingSettings::Shift",
};

// A record as the member "value" of a fresh document, the way the registry's
// handlers place it.
template <class R>
std::string writeRecord(R& record)
{
    std::ostringstream out;
    {
        // The archive is kept in its own scope because its destructor writes the closing braces.
        // The text is taken only after that has happened.
        cereal::JSONOutputArchive archive(out);
        // These calls open an object member named "value". The record's serialize function then
        // writes its members straight into that object, as the registry's handlers do.
        archive.setNextName("value");
        archive.startNode();
        // This is the free serialize function for the record type. The same function serves both
        // writing and reading.
        serialize(archive, record);
        archive.finishNode();
    }
    return out.str();
}

template <class R>
void readRecord(std::string const& json, R& record)
{
    // Reading mirrors writeRecord. The archive parses the whole text on construction, then
    // descends into the "value" member before the record's members are read.
    std::istringstream in(json);
    cereal::JSONInputArchive archive(in);
    archive.setNextName("value");
    archive.startNode();
    serialize(archive, record);
    archive.finishNode();
}

template <class R>
R roundTrip(R record)
{
    // The result starts as the type's default value, which must differ from what was written. Any
    // member the reader skips then shows up as a mismatch with the original.
    R result{};
    readRecord(writeRecord(record), result);
    return result;
}

// An enumeration value as the string member "value" of a fresh document.
template <class E>
std::string writeEnum(E value)
{
    std::ostringstream out;
    {
        cereal::JSONOutputArchive archive(out);
        // save_minimal turns the enumerator into its name string. The name is then stored as a
        // plain string member called "value".
        archive(cereal::make_nvp("value", cereal::save_minimal(archive, value)));
    }
    return out.str();
}

template <class E>
E readEnum(std::string const& json, E start)
{
    std::istringstream in(json);
    cereal::JSONInputArchive archive(in);
    std::string name;
    // The name is read as a plain string first. load_minimal then maps it onto the enumerator.
    archive(cereal::make_nvp("value", name));
    // The start value is passed in and then overwritten. Callers pass a value that differs from
    // the expected one, so a read that leaves the enumerator untouched would fail the check.
    cereal::load_minimal(archive, start, name);
    return start;
}

std::string document(std::string const& members)
{
    // This wraps bare member text in the outer "value" object that readRecord descends into. For
    // example, `"n": 1` becomes `{"value": {"n": 1}}`.
    return "{\"value\": {" + members + "}}";
}

} // namespace

TEST(ColumnTypeTable, ListsEveryDatabaseTypeAsAQtMetatypeOfItsQualifiedName)
{
    std::set<std::string> keys;
    // There is one counter per macro kind, for top-level records, nested records, nested enums and
    // top-level enums.
    int topRecords = 0, nestedRecords = 0, nestedEnums = 0, topEnums = 0;
// Each table entry records its key and bumps the counter of its kind. It then checks both
// directions between the Qt metatype and the qualified name: id to name, and name to id.
#define DB_COLUMN_TYPE(T, key, counter)                                                   \
    keys.insert(key);                                                                     \
    ++counter;                                                                            \
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<T>()), key);                             \
    EXPECT_EQ(QMetaType::type(key), qMetaTypeId<T>()) << key;
// The key is built by stringizing, so the table names a type once. For example, `DB_RECORD(Geo)`
// gives the type `vantor::db::Geo` and the key "vantor::db::Geo".
#define DB_RECORD(X) DB_COLUMN_TYPE(vantor::db::X, "vantor::db::" #X, topRecords)
#define DB_NESTED(X, Y) DB_COLUMN_TYPE(vantor::db::X::Y, "vantor::db::" #X "::" #Y, nestedRecords)
#define DB_ENUM(X, E) DB_COLUMN_TYPE(vantor::db::X::E, "vantor::db::" #X "::" #E, nestedEnums)
// Only the top-level enum kind lives directly in the namespace. In the expected keys that is
// `Categories`.
#define DB_TOP_ENUM(E) DB_COLUMN_TYPE(vantor::db::E, "vantor::db::" #E, topEnums)
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
#undef DB_COLUMN_TYPE
    // Comparing sets catches a missing or extra type but not a type filed under the wrong macro
    // kind. The counts below catch that case.
    EXPECT_EQ(keys, expectedKeys);
    // These expected counts are 41 + 62 + 19 + 1 = 123 entries in all.
    EXPECT_EQ(topRecords, 41);
    EXPECT_EQ(nestedRecords, 62);
    EXPECT_EQ(nestedEnums, 19);
    EXPECT_EQ(topEnums, 1);
}

TEST(ColumnTypeDefaults, KeepTheHostsSpecialValues)
{
    // These three nested records carry non-plain defaults. The notification time is engaged at
    // 12:00, and the endpoint URL and shortcut label are empty but not null.
    WorktimeRequestHandlingSettings::NotificationTime const notification;
    ASSERT_TRUE(static_cast<bool>(notification.time_));
    EXPECT_EQ(*notification.time_, QTime(12, 0));
    EXPECT_TRUE(notification.weekdays_.isEmpty());

    EndpointArray::Endpoints const endpoint;
    EXPECT_TRUE(endpoint.url_.isEmpty());
    // The URL is empty but not null. This shows it is initialised to an empty string rather than
    // left as a default-constructed QString.
    EXPECT_FALSE(endpoint.url_.isNull());
    EXPECT_EQ(endpoint.endpointType_, EndpointArray::EndpointsEndpointType::Rest);

    PageShortcuts::Items const item;
    EXPECT_TRUE(item.label_.isEmpty());
    EXPECT_FALSE(item.label_.isNull());
    // A shortcut's page defaults to the top-level record built from 0.
    EXPECT_EQ(item.page_, SavedPage(0));
    // The key sequence, unlike the label, is left null.
    EXPECT_TRUE(item.keySequence_.isNull());

    // Other nested records start empty; a top-level record's default is the value made from 0.
    ActivityCodeArrayForCompany::Data const data;
    // These are plain value-initialised members: zero, a null string and false.
    EXPECT_EQ(data.activityCode_, 0);
    EXPECT_TRUE(data.name_.isNull());
    EXPECT_FALSE(data.enabled_);
    // A default-constructed top-level record equals the one built from 0, whose version member is
    // 0.
    EXPECT_EQ(Geo(), Geo(0));
    EXPECT_EQ(Geo(0).version_, 0);
    EXPECT_EQ(Geo(0).latitude_, 0.0);
    // Records built from different numbers compare unequal, so the version takes part in equality.
    EXPECT_NE(Geo(1), Geo(0));
}

TEST(ComplexTypeBase, ReadsTimesOfDayAsUtc)
{
    struct Case { char const* text; QTime expected; };
    // Times with an offset are converted to UTC, and the conversion can wrap past midnight. For
    // example, 23:30 at -01:00 becomes 00:30, and 00:15 at +01:00 becomes 23:15. A missing offset
    // or "Z" counts as UTC, and seconds are optional. Out-of-range fields, a 24-hour offset or a
    // space before the offset give a null QTime.
    Case const cases[] = {
        {"12:00:00+00:00", QTime(12, 0)},
        {"12:00:00", QTime(12, 0)},
        {"12:00", QTime(12, 0)},
        {"12:00:00Z", QTime(12, 0)},
        {"14:30:00+02:00", QTime(12, 30)},
        {"23:30:00-01:00", QTime(0, 30)},
        {"00:15:00+01:00", QTime(23, 15)},
        {"08:05:03.25+00:00", QTime(8, 5, 3, 250)},
        {"", QTime()},
        {"noon", QTime()},
        {"25:00:00", QTime()},
        {"12:60:00", QTime()},
        {"12:00:00+24:00", QTime()},
        {"12:00:00 +00:00", QTime()},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ComplexTypeBase::toTime(QString::fromLatin1(c.text)), c.expected) << c.text;

    // Writing always spells out the seconds and a +00:00 offset.
    EXPECT_EQ(ComplexTypeBase::fromTime(QTime(12, 0)), QStringLiteral("12:00:00+00:00"));
    // Milliseconds are written as three digits only when they are nonzero, so 250 ms appears as
    // ".250".
    EXPECT_EQ(ComplexTypeBase::fromTime(QTime(8, 5, 3, 250)), QStringLiteral("08:05:03.250+00:00"));
    // A null time is written as an empty string, which toTime reads back as a null time.
    EXPECT_EQ(ComplexTypeBase::fromTime(QTime()), QStringLiteral(""));
}

TEST(ColumnTypeJson, EveryRecordRoundTripsItsDefaultValue)
{
// Top-level records are built from a number, which is written as their version. Nested records use
// their plain default. Any table entry kind not defined here is expanded by the defaults header.
#define DB_RECORD(X) EXPECT_EQ(roundTrip(X(3)), X(3)) << #X;
#define DB_NESTED(X, Y) EXPECT_EQ(roundTrip(X::Y()), X::Y()) << #X "::" #Y;
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
}

TEST(ColumnTypeJson, TopLevelRecordRoundTripsWithItsMembersByName)
{
    // The number 2 becomes the written "version" member, as checked just below.
    Product product(2);
    // This name mixes non-ASCII characters and embedded double quotes. That exercises JSON
    // escaping on the way out and back.
    product.name_ = QStringLiteral("Zöld ✓ \"quoted\"");
    product.status_ = Product::Status::Discontinued;
    product.reqstatus_ = Product::Reqstatus::Approved;
    product.asd_.standard_ = QStringLiteral("EN 1234");
    product.asd_.tzu_.code_ = QStringLiteral("T-9");
    product.asd_.tzu_.level_ = -4;
    Product::Awards award;
    award.title_ = QStringLiteral("Best gate");
    award.year_ = 2021;
    // The second award is left at its default, so default elements inside a list survive the trip
    // as well.
    product.awards_ << award << Product::Awards();
    product.dimensions_.width_ = 0.1;
    // The dimensions use a tiny, a negative and a non-binary-exact double to check that number
    // formatting is precise enough to compare equal.
    product.dimensions_.height_ = 1e-7;
    product.dimensions_.depth_ = -12.5;

    std::string const json = writeRecord(product);
    // Enumerations are written by their value name rather than their number. Nested records, such
    // as tzu, are written as JSON objects.
    EXPECT_NE(json.find("\"version\": 2"), std::string::npos) << json;
    EXPECT_NE(json.find("\"status\": \"Discontinued\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"reqstatus\": \"Approved\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"tzu\": {"), std::string::npos) << json;

    // The record is read into one built from 0, so the equality below also proves the version is
    // taken from the document.
    Product read(0);
    readRecord(json, read);
    EXPECT_EQ(read, product);
}

TEST(ColumnTypeJson, QtValueMembersRoundTrip)
{
    EncipheredKeyHistory history(1);
    history.activeKeyId_ = 7;
    EncipheredKeyData key(0);
    key.keyId_ = 7;
    key.algorithm_ = QStringLiteral("AES-256-GCM");
    // The length is passed explicitly so the leading zero byte does not cut the array short. The
    // array holds 10 bytes, including 0x00 and 0xff, to test binary payloads.
    key.cipherText_ = QByteArray("\x00\xff\x10 binary", 10);
    // This date-time has a leap day, milliseconds and a non-UTC offset of 3600 seconds. Equality
    // after the trip shows that none of these are lost.
    key.createdAt_ = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::OffsetFromUTC, 3600);
    history.keys_ << key << EncipheredKeyData(0);
    EXPECT_EQ(roundTrip(history), history);

    SavedFilterFilter filter(0);
    filter.alternativeDateSelection_.from_ = QDate(2023, 1, 31);
    filter.dateSelection_.to_ = QDateTime(QDate(2023, 12, 31), QTime(0, 0), Qt::UTC);
    // An empty string inside a string list must come back as an element of its own, not be
    // dropped.
    filter.cardSelection_.cardNumbers_ << QStringLiteral("00A1") << QString();
    // The event codes include a negative value and the largest 32-bit int.
    filter.eventFilter_.eventCodes_ << 3 << -1 << 2147483647;
    SavedFilterFilter::KavrelPluginFilterWorktimeColumns column;
    column.columnId_ = 12;
    column.visible_ = true;
    filter.kavrelPluginFilter_.worktimeColumns_ << column;
    SavedFilterFilter const read = roundTrip(filter);
    EXPECT_EQ(read, filter);
    // The unset "from" date-time stays null after the trip rather than turning into a real value.
    EXPECT_TRUE(read.dateSelection_.from_.isNull());
}

TEST(ColumnTypeJson, NestedRecordRoundTrips)
{
    AssignmentRules::Rule rule;
    rule.name_ = QStringLiteral("night shift");
    rule.ruleType_ = AssignmentRules::RuleRuleType::WorktimeProfile;
    rule.timeframe_ = AssignmentRules::RuleTimeframe::Weekly;
    rule.conditions_.opLogic_ = AssignmentRules::RuleConditionsOpLogic::Or;
    // An empty expression string is kept as an element of the list.
    rule.conditions_.expressions_ << QStringLiteral("department = 4") << QStringLiteral("");
    rule.targetId_ = 99;
    std::string const json = writeRecord(rule);
    // A nested enumeration deep inside the record is still written by its value name.
    EXPECT_NE(json.find("\"opLogic\": \"Or\""), std::string::npos) << json;
    AssignmentRules::Rule read;
    readRecord(json, read);
    EXPECT_EQ(read, rule);

    // The notification time is engaged by default: a set time and an absent
    // one both survive the trip.
    WorktimeRequestHandlingSettings::NotificationTime notification;
    // A time with a few milliseconds checks that sub-second precision survives.
    notification.time_ = QTime(7, 45, 0, 5);
    notification.weekdays_ << 1 << 5;
    EXPECT_EQ(roundTrip(notification), notification);
    // An empty OptionalTime is not engaged. It is written as an empty string and reads back as not
    // engaged, even though the default is an engaged 12:00.
    notification.time_ = OptionalTime();
    EXPECT_NE(writeRecord(notification).find("\"time\": \"\""), std::string::npos);
    EXPECT_FALSE(static_cast<bool>(roundTrip(notification).time_));
}

TEST(ColumnTypeJson, EnumerationsRoundTripByValueName)
{
    // The `other` argument is a different starting value for readEnum. A read that failed to
    // overwrite it would then show up as a mismatch.
    auto check = [](auto value, std::string const& name, auto other) {
        std::string const json = writeEnum(value);
        EXPECT_NE(json.find("\"value\": \"" + name + "\""), std::string::npos) << json;
        EXPECT_EQ(readEnum(json, other), value) << name;
    };
    check(MifareClassicSettings::Mode::Sector, "Sector", MifareClassicSettings::Mode::Disabled);
    check(MifareClassicSettings::Mode::Disabled, "Disabled", MifareClassicSettings::Mode::UidOnly);
    check(Product::Reqstatus::Rejected, "Rejected", Product::Reqstatus::Draft);
    check(TimeWithUnit_v0::Measure::Days, "Days", TimeWithUnit_v0::Measure::Minutes);
    check(EndpointArray::EndpointsEndpointType::WebSocket, "WebSocket", EndpointArray::EndpointsEndpointType::Rest);
    check(Categories::Contractor, "Contractor", Categories::General);

    // A value without a name is written as "" and read back as the zero value.
    std::string const json = writeEnum(static_cast<TimeWithUnit::Unit>(42));
    EXPECT_NE(json.find("\"value\": \"\""), std::string::npos) << json;
    EXPECT_EQ(readEnum(json, TimeWithUnit::Unit::Days), TimeWithUnit::Unit::Seconds);
}

TEST(ColumnTypeJson, UnknownEnumerationNamesGiveTheZeroValue)
{
    // Names must match exactly. Case differences, leading or trailing spaces, the empty string and
    // numeric text all fall back to the zero value, Disabled.
    for (char const* name : {"Bogus", "", "sector", " Sector", "Sector ", "1"}) {
        std::string const json = std::string("{\"value\": \"") + name + "\"}";
        EXPECT_EQ(readEnum(json, MifareClassicSettings::Mode::Sector), MifareClassicSettings::Mode::Disabled) << name;
    }

    // The same inside a record read in place: the member does not keep its old value.
    MifareClassicSettings settings(0);
    settings.mode_ = MifareClassicSettings::Mode::Sector;
    settings.madKeyMode_ = MifareClassicSettings::MadKeyMode::Custom;
    std::string json = writeRecord(settings);
    // The first quoted "Sector" in the text is replaced by "Card", and the length 8 covers its
    // quotes. Because "Card" is no Mode name, the member is reset to Disabled even though it held
    // Sector before the read.
    json.replace(json.find("\"Sector\""), 8, "\"Card\"");
    readRecord(json, settings);
    EXPECT_EQ(settings.mode_, MifareClassicSettings::Mode::Disabled);
    // Members whose text is unchanged still read back their own names.
    EXPECT_EQ(settings.madKeyMode_, MifareClassicSettings::MadKeyMode::Custom);
}

TEST(ColumnTypeJson, WrongJsonTypesRaiseCerealsErrors)
{
    struct Case
    {
        std::string members;
        std::function<void(std::string const&)> read;
        std::string message;
    };
    // Each case captures a fresh copy of a record. The lambda is mutable so readRecord can write
    // into that copy.
    auto reads = [](auto record) {
        return [record](std::string const& json) mutable { readRecord(json, record); };
    };
    // With cereal, a failed RapidJSON type check is raised as a RapidJSONException that carries
    // the failed assertion text.
    std::string const intFlag = "rapidjson internal assertion failure: data_.f.flags & kIntFlag";
    std::vector<Case> const cases{
        {"\"version\": 0, \"number\": \"7\", \"text\": \"\"", reads(Foo(0)), intFlag},
        {"\"version\": 0, \"number\": 1.5, \"text\": \"\"", reads(Foo(0)), intFlag},
        {"\"version\": 0, \"number\": null, \"text\": \"\"", reads(Foo(0)), intFlag},
        {"\"version\": 0, \"number\": 4294967296, \"text\": \"\"", reads(Foo(0)), intFlag},
        {"\"version\": 0, \"number\": 1, \"text\": 5", reads(Foo(0)), "rapidjson internal assertion failure: IsString()"},
        {"\"version\": 0, \"number\": 1, \"text\": \"\", \"flag\": 1", reads(Foo_v1(0)), "rapidjson internal assertion failure: IsBool()"},
        {"\"version\": 0, \"latitude\": \"north\"", reads(Geo(0)), "rapidjson internal assertion failure: IsNumber()"},
        {"\"version\": 0, \"formats\": {}", reads(ImportExportFormats_v0(0)), "rapidjson internal assertion failure: IsArray()"},
        {"\"version\": 0, \"formats\": [1]", reads(ImportExportFormats_v0(0)), "rapidjson internal assertion failure: IsString()"},
        {"\"version\": 0, \"name\": \"\", \"status\": \"Active\", \"reqstatus\": \"Draft\", \"asd\": \"x\"", reads(Product(0)), "rapidjson internal assertion failure: IsObject()"},
        {"\"version\": 0, \"mode\": 1", reads(NTagSettings(0)), "rapidjson internal assertion failure: IsString()"},
        {"\"opLogic\": [\"And\"]", reads(AssignmentRules::RuleConditions()), "rapidjson internal assertion failure: IsString()"},
    };
    for (Case const& c : cases) {
        try {
            c.read(document(c.members));
            // Reaching this line means the bad document was accepted.
            ADD_FAILURE() << "no exception for " << c.members;
        } catch (cereal::RapidJSONException const& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.members;
        }
    }

    // A member the document lacks is cereal's named-member error.
    Foo foo(0);
    try {
        readRecord(document("\"version\": 0, \"number\": 3"), foo);
        ADD_FAILURE() << "no exception for a missing member";
    } catch (cereal::RapidJSONException const&) {
        ADD_FAILURE() << "wrong exception for a missing member";
    } catch (cereal::Exception const& e) {
        // A missing member is reported by cereal itself by name, not by a RapidJSON assertion.
        EXPECT_EQ(std::string(e.what()), "JSON Parsing failed - provided NVP (text) not found");
    }
}

TEST(ColumnTypeJson, NonFiniteNumbersAreRefusedNotWrittenBroken)
{
    // NaN and both infinities have no JSON form. Writing any of them throws rather than producing
    // broken text.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Geo geo(0);
        geo.longitude_ = bad;
        EXPECT_THROW(writeRecord(geo), cereal::Exception);
    }
}

TEST(ColumnTypeVariants, HoldRecordsUnderTheirNameAndCompareByValue)
{
    Store store(0);
    store.name_ = QStringLiteral("north");
    store.location_.latitude_ = 47.5;
    QVariant const variant = QVariant::fromValue(store);
    // A QVariant holding a record reports the same qualified name under which the metatype was
    // registered.
    EXPECT_STREQ(variant.typeName(), "vantor::db::Store");
    EXPECT_EQ(variant.userType(), QMetaType::type("vantor::db::Store"));
    EXPECT_EQ(variant.value<Store>(), store);

    Store copy = store;
    // QVariant equality compares the records by value. A copy compares equal, and a change in one
    // nested member makes them unequal.
    EXPECT_TRUE(variant == QVariant::fromValue(copy));
    copy.location_.latitude_ = 47.6;
    EXPECT_FALSE(variant == QVariant::fromValue(copy));

    // Nested enumerations are carried in a QVariant under their own qualified names as well.
    QVariant const mode = QVariant::fromValue(TarnelSettings::Mode::Mobile);
    EXPECT_STREQ(mode.typeName(), "vantor::db::TarnelSettings::Mode");
    EXPECT_EQ(mode.value<TarnelSettings::Mode>(), TarnelSettings::Mode::Mobile);
}
