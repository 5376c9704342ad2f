// The database column handlers as the variant codec and the host use them:
// variant write and read of a nested record and of enumerations, the host's
// special default values, member naming, and the errors of bad documents.

#include "tests/registry/db/DbTestSupport.h"

#include <gtest/gtest.h>

#include <QMetaType>

using namespace dbtest;
using namespace vantor::db;

namespace {

// A type from which the test registers a Qt conversion to a column record.
struct LegacyActivityCode
{
    int code;
};

} // namespace

// Lets a QVariant hold LegacyActivityCode, which registerConverter needs before it can add a
// conversion from it.
Q_DECLARE_METATYPE(LegacyActivityCode)

namespace {

// Keys of the DTOSerializers maps are the types' qualified names: a nested record, a second nested
// record, a nested enumeration and a top-level enumeration.
const std::string kRule = "vantor::db::AssignmentRules::Rule";
const std::string kData = "vantor::db::ActivityCodeArrayForCompany::Data";
const std::string kMode = "vantor::db::MifareClassicSettings::Mode";
const std::string kCategories = "vantor::db::Categories";

QJsonValue json(const char* text)
{
    // QJsonDocument::fromJson parses only an object or array at top level, so the text is wrapped
    // as member "v" of an object; scalars and arrays can then be built the same way.
    return QJsonDocument::fromJson(QByteArray("{\"v\": ") + text + "}").object().value("v");
}

// Every member is changed from its default, so a writer that ignored one of them would produce
// different JSON.
AssignmentRules::Rule sampleRule()
{
    AssignmentRules::Rule rule;
    // The non-ASCII character checks that text is written and read back unchanged as UTF-8.
    rule.name_ = QStringLiteral("Night shift \u00e9");
    rule.ruleType_ = AssignmentRules::RuleRuleType::AccessGroup;
    rule.timeframe_ = AssignmentRules::RuleTimeframe::Weekly;
    rule.conditions_.opLogic_ = AssignmentRules::RuleConditionsOpLogic::Or;
    rule.conditions_.expressions_ = QStringList{"dept == 3", "card.active"};
    rule.targetId_ = 42;
    return rule;
}

} // namespace

TEST(DbRecordHandlers, NestedRecordThroughTheVariantHandlers)
{
    const AssignmentRules::Rule rule = sampleRule();
    const QJsonValue written = writeVariant(kRule, QVariant::fromValue(rule));
    // Enumeration members are written by name, and the nested conditions record is written as an
    // object.
    EXPECT_EQ(written, json(R"({"name": "Night shift é", "ruleType": "AccessGroup",
        "timeframe": "Weekly", "conditions": {"opLogic": "Or",
        "expressions": ["dept == 3", "card.active"]}, "targetId": 42})"));

    // Whatever the variant held before, it holds the record read afterwards.
    const QVariant starts[] = {QVariant(), QVariant(5), QVariant(QStringLiteral("text")),
                               QVariant::fromValue(AssignmentRules::Rule()),
                               QVariant::fromValue(Geo(3))};
    // The starts are an invalid variant, an int, a string, a default Rule and another record type
    // (Geo). The reader must replace each of them with the record it read.
    for (const QVariant& start : starts) {
        SCOPED_TRACE(start.typeName() ? start.typeName() : "invalid");
        QVariant variant = start;
        readVariant(kRule, documentOf(written), variant);
        // Checking userType shows that the variant now holds Rule itself, rather than the read
        // being converted into whatever type it held before.
        ASSERT_EQ(variant.userType(), qMetaTypeId<AssignmentRules::Rule>());
        EXPECT_FALSE(variant.isNull());
        EXPECT_EQ(variant.value<AssignmentRules::Rule>(), rule);
    }
}

TEST(DbRecordHandlers, VariantWriterTakesHeldConvertedOrDefaultRecord)
{
    // Registers a Qt conversion, so a variant holding LegacyActivityCode can be turned into a Data
    // record; the writer uses this when the variant does not hold Data directly.
    QMetaType::registerConverter<LegacyActivityCode, ActivityCodeArrayForCompany::Data>(
        [](const LegacyActivityCode& legacy) {
            ActivityCodeArrayForCompany::Data data;
            data.activityCode_ = legacy.code;
            data.name_ = QStringLiteral("legacy");
            return data;
        });
    ActivityCodeArrayForCompany::Data held;
    held.activityCode_ = 7;
    held.name_ = QStringLiteral("Sick leave");
    held.enabled_ = true;

    // JSON of a default-constructed Data record, which the writer uses when the variant neither
    // holds nor converts to Data.
    const QJsonValue empty = json(R"({"activityCode": 0, "name": "", "enabled": false})");
    // An int, the string "7" and a different record have no registered conversion to Data, so each
    // is written as the default record. Only the held value and the converted
    // LegacyActivityCode{12} give their own members.
    const struct
    {
        const char* what;
        QVariant variant;
        QJsonValue expected;
    } cases[] = {
        {"held", QVariant::fromValue(held),
         json(R"({"activityCode": 7, "name": "Sick leave", "enabled": true})")},
        {"converted", QVariant::fromValue(LegacyActivityCode{12}),
         json(R"({"activityCode": 12, "name": "legacy", "enabled": false})")},
        {"invalid", QVariant(), empty},
        {"int", QVariant(7), empty},
        {"string", QVariant(QStringLiteral("7")), empty},
        {"other record", QVariant::fromValue(BatteryTestData::Data()), empty},
    };
    for (const auto& c : cases)
        EXPECT_EQ(writeVariant(kData, c.variant), c.expected) << c.what;
}

// The defaults a variant that holds no record is written with are the host's
// own, its special initial values included.
TEST(DbRecordHandlers, VariantWriterKeepsTheHostsSpecialDefaults)
{
    // Some of the host's defaults are not zero values. NotificationTime starts at 12:00 UTC,
    // Endpoints has endpointType "Rest", and a record that contains NotificationTime carries that
    // same default inside. Top-level records start with version 0.
    const struct
    {
        const char* key;
        QJsonValue expected;
    } cases[] = {
        {"vantor::db::WorktimeRequestHandlingSettings::NotificationTime",
         json(R"({"time": "12:00:00+00:00", "weekdays": []})")},
        {"vantor::db::EndpointArray::Endpoints",
         json(R"({"url": "", "endpointType": "Rest", "timeoutSeconds": 0})")},
        {"vantor::db::PageShortcuts::Items",
         json(R"({"label": "", "keySequence": "",
             "page": {"version": 0, "pageName": "", "activeTab": 0, "tabs": []}})")},
        {"vantor::db::Geo", json(R"({"version": 0, "latitude": 0, "longitude": 0, "label": ""})")},
        {"vantor::db::WorktimeRequestHandlingSettings",
         json(R"({"version": 0, "enabled": false, "customActivities": [], "daysOff": [],
             "notificationTime": {"time": "12:00:00+00:00", "weekdays": []},
             "overtimeSchedules": [], "shifts": []})")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(writeVariant(c.key, QVariant()), c.expected) << c.key;

    // Read back, the notification time is the one parsed from the text.
    QVariant variant;
    // Reads the first case's expected JSON back into an invalid variant, so the time must come
    // from the text.
    readVariant(cases[0].key, documentOf(cases[0].expected), variant);
    const auto notification = variant.value<WorktimeRequestHandlingSettings::NotificationTime>();
    // time_ is optional; it has to be engaged after the read before it can be compared.
    ASSERT_TRUE(static_cast<bool>(notification.time_));
    EXPECT_EQ(*notification.time_, QTime(12, 0));
}

TEST(DbEnumHandlers, VariantWriterTakesHeldConvertedOrZeroValue)
{
    // A held value is written by its name, and Qt converts int 1 to UidOnly. An invalid variant or
    // one holding a record gives the zero value: "Disabled" for Mode and "General" for the
    // top-level Categories. The number 99 has no name, so it is written as an empty string.
    const struct
    {
        const char* what;
        std::string key;
        QVariant variant;
        const char* expected;
    } cases[] = {
        {"held", kMode, QVariant::fromValue(MifareClassicSettings::Mode::Sector), "Sector"},
        {"int", kMode, QVariant(1), "UidOnly"},
        {"invalid", kMode, QVariant(), "Disabled"},
        {"record", kMode, QVariant::fromValue(Geo(0)), "Disabled"},
        {"no name", kMode, QVariant(99), ""},
        {"held top-level", kCategories, QVariant::fromValue(Categories::Contractor), "Contractor"},
        {"invalid top-level", kCategories, QVariant(), "General"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(writeVariant(c.key, c.variant), QJsonValue(c.expected)) << c.what;
}

// A name the enumeration does not have gives the zero value, in the variant and
// in a target read in place, never what was there before.
TEST(DbEnumHandlers, ReadersStoreTheHostsValueUnknownNamesTheZeroValue)
{
    // Names match case-sensitively, so "sector" is unknown. Every unknown or empty name gives
    // Disabled, the zero value.
    const struct
    {
        const char* text;
        MifareClassicSettings::Mode expected;
    } cases[] = {
        {"UidOnly", MifareClassicSettings::Mode::UidOnly},
        {"Sector", MifareClassicSettings::Mode::Sector},
        {"sector", MifareClassicSettings::Mode::Disabled},
        {"Nonsense", MifareClassicSettings::Mode::Disabled},
        {"", MifareClassicSettings::Mode::Disabled},
    };
    const int id = qMetaTypeId<MifareClassicSettings::Mode>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string document = documentOf(QJsonValue(c.text));
        // The starts are an invalid variant, an int and a held Sector. Whatever the text, each
        // ends up holding Mode.
        for (const QVariant& start : {QVariant(), QVariant(5),
                                      QVariant::fromValue(MifareClassicSettings::Mode::Sector)}) {
            QVariant variant = start;
            readVariant(kMode, document, variant);
            ASSERT_EQ(variant.userType(), id);
            EXPECT_EQ(variant.value<MifareClassicSettings::Mode>(), c.expected);
        }
        // The target starts at Sector, so a reset to Disabled on an unknown name can be seen.
        auto value = MifareClassicSettings::Mode::Sector;
        readPointer(kMode, document, &value);
        EXPECT_EQ(value, c.expected);
    }

    // The top-level enumeration's reader also replaces an int variant with the enumeration type.
    QVariant variant(3);
    readVariant(kCategories, documentOf(QJsonValue("Employee")), variant);
    ASSERT_EQ(variant.userType(), qMetaTypeId<Categories>());
    EXPECT_EQ(variant.value<Categories>(), Categories::Employee);
}

// An engaged name names the member; without one the archive names it ("value0"
// in an object, no name in an array) and a reader takes the next value.
TEST(DbColumnHandlers, EngagedNameOrArchiveNaming)
{
    ActivityCodeArrayForCompany::Data data;
    data.activityCode_ = 3;
    const auto mode = MifareClassicSettings::Mode::UidOnly;
    const QJsonValue dataJson = json(R"({"activityCode": 3, "name": "", "enabled": false})");
    // Each case pairs a key with a pointer to a value of that key's type and the JSON the value
    // writes to.
    const struct
    {
        std::string key;
        const void* value;
        QJsonValue expected;
    } cases[] = {{kData, &data, dataJson}, {kMode, &mode, QJsonValue("UidOnly")}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QJsonObject named;
        named.insert("x", c.expected);
        // An engaged name becomes the member name, here "x".
        EXPECT_EQ(writePointer(c.key, c.value, std::string("x")), named);
        QJsonObject automatic;
        automatic.insert("value0", c.expected);
        // With an empty OptionalName, cereal names the member itself, so the first member of a
        // fresh object is "value0".
        EXPECT_EQ(writePointer(c.key, c.value, OptionalName()), automatic);

        std::ostringstream os;
        {
            // The archive is scoped so that its destructor writes the closing brackets before
            // os.str() is read.
            cereal::JSONOutputArchive archive(os);
            archive.setNextName("list");
            archive.startNode();
            archive.makeArray();
            // Inside an array node cereal writes members without names, so the two calls give two
            // elements of the array.
            DTOSerializers::serializers.at(c.key)(archive, c.value, OptionalName());
            DTOSerializers::serializers.at(c.key)(archive, c.value, OptionalName());
            archive.finishNode();
        }
        EXPECT_EQ(parse(os.str()).value("list"), QJsonArray({c.expected, c.expected}));
    }

    // Without a name, the reader takes the value at the current position.
    ActivityCodeArrayForCompany::Data readData;
    // The member is called "anything". A reader without a name takes the next value whatever that
    // value's member name is.
    readPointer(kData, R"({"anything": {"activityCode": 9, "name": "n", "enabled": true}})",
                &readData, OptionalName());
    EXPECT_EQ(readData.activityCode_, 9);
    auto readMode = MifareClassicSettings::Mode::Disabled;
    readPointer(kMode, R"({"anything": "Sector"})", &readMode, OptionalName());
    EXPECT_EQ(readMode, MifareClassicSettings::Mode::Sector);
}

// A missing member and a JSON value of the wrong type are cereal's errors, with
// their texts; the pointer's target and the variant stay as they were.
TEST(DbColumnHandlers, BadDocumentsRaiseCerealsErrorsAndChangeNothing)
{
    // These are compared as whole texts, not as substrings.
    const char* const notFound = "JSON Parsing failed - provided NVP (value) not found";
    const char* const notObject = "rapidjson internal assertion failure: IsObject()";
    const char* const notString = "rapidjson internal assertion failure: IsString()";
    // A null recordError marks an empty object or array. The record reader enters it but stops on
    // the first member it lacks, so only "not found" is checked. A null enumError marks a string,
    // which an enumeration reads, so enumerations skip that case.
    const struct
    {
        const char* document;
        const char* recordError;
        const char* enumError; // nullptr: a string, which an enumeration reads
    } cases[] = {
        {R"({"other": {}})", notFound, notFound},
        {R"({})", notFound, notFound},
        {R"({"value": 1})", notObject, notString},
        {R"({"value": "And"})", notObject, nullptr},
        {R"({"value": true})", notObject, notString},
        {R"({"value": null})", notObject, notString},
        {R"({"value": {}})", nullptr, notString},
        {R"({"value": []})", nullptr, notString},
    };

    // Returns the cereal exception text, or "no exception" when the call returns normally; any
    // other exception type propagates.
    auto failure = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const cereal::Exception& e) {
            return e.what();
        }
        return "no exception";
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        // Records: a nested and a top-level one. An object or array that lacks
        // the record's members fails in the host's reader, with cereal's text.
        ActivityCodeArrayForCompany::Data data;
        data.activityCode_ = 5;
        // Copy taken before the reads, to show after a failure that the target was not written.
        const ActivityCodeArrayForCompany::Data dataBefore = data;
        Geo geo(2);
        for (const auto& record : {std::make_pair(kData, static_cast<void*>(&data)),
                                   std::make_pair(std::string("vantor::db::Geo"), static_cast<void*>(&geo))}) {
            const std::string what =
                failure([&] { readPointer(record.first, c.document, record.second); });
            // A non-default variant, so that an assignment made before the read failed would be
            // seen.
            QVariant variant(42);
            const std::string variantWhat =
                failure([&] { readVariant(record.first, c.document, variant); });
            if (c.recordError) {
                EXPECT_EQ(what, c.recordError) << record.first;
                EXPECT_EQ(variantWhat, c.recordError) << record.first;
            } else {
                EXPECT_NE(what.find("not found"), std::string::npos) << record.first << ": " << what;
                EXPECT_NE(variantWhat.find("not found"), std::string::npos) << record.first;
            }
            EXPECT_EQ(variant, QVariant(42)) << record.first;
        }
        // Only the cases with an exact record error compare the record targets afterwards.
        if (c.recordError) {
            EXPECT_EQ(data, dataBefore);
            EXPECT_EQ(geo, Geo(2));
        }

        // A string document reads as an enumeration without error, so there is no failure to
        // check.
        if (!c.enumError)
            continue;
        // Enumerations: a nested and the top-level one.
        auto mode = MifareClassicSettings::Mode::Sector;
        auto category = Categories::Visitor;
        for (const auto& enumeration : {std::make_pair(kMode, static_cast<void*>(&mode)),
                                        std::make_pair(kCategories, static_cast<void*>(&category))}) {
            EXPECT_EQ(failure([&] { readPointer(enumeration.first, c.document, enumeration.second); }),
                      c.enumError)
                << enumeration.first;
            QVariant variant(42);
            EXPECT_EQ(failure([&] { readVariant(enumeration.first, c.document, variant); }),
                      c.enumError)
                << enumeration.first;
            EXPECT_EQ(variant, QVariant(42)) << enumeration.first;
        }
        // After every failed read, pointer and variant alike, the enumeration targets still hold
        // their starting values.
        EXPECT_EQ(mode, MifareClassicSettings::Mode::Sector);
        EXPECT_EQ(category, Categories::Visitor);
    }
}
