// Edge cases of the enumeration handlers: unknown names, names shared between
// tables, flag-set texts, wrong JSON types with their exception texts, member
// naming, and the variant handlers.

#include "tests/registry/enums/EnumTestSupport.h"

#include "registry/enums/SharedEnums.h"

#include <gtest/gtest.h>

#include <QMetaType>

using namespace enumtest;

namespace {

// The key of DatabaseType in the EnumSerializers maps.
const std::string kDatabaseType = "vantor::common::DatabaseType";

// start is the raw integer handed to readRaw and expected is the raw integer it returns. For a
// plain enumeration the two are equal in the cases whose text names no value.
struct ReadCase
{
    const char* type; // without "vantor::common::"
    const char* text;
    int start;
    int expected;
};

std::string keyOf(const char* type)
{
    return std::string("vantor::common::") + type;
}

} // namespace

// Only the whole text matches, case-sensitively, and only against the type's own names. So
// "Finished", "Failed" and "UserId" give different values in different types. Trailing or leading
// spaces, an empty text, a number written as text or a differently cased name match nothing, and
// the start value stays.
TEST(EnumHandlers, ReadsByWholeCaseSensitiveNameFromItsOwnTable)
{
    const ReadCase cases[] = {
        {"DatabaseType", "PostgreSQL", 3, 1},
        {"DatabaseType", "postgresql", 3, 3},
        {"DatabaseType", "PostgreSQL ", 3, 3},
        {"DatabaseType", "", 3, 3},
        {"DatabaseType", "1", 3, 3},
        {"ConnectionMode", "None", 0, 4},
        {"ResourceLockType", "", 2, 2},
        {"ImportExportErrorCodes", "Unknown", 0, 100},
        {"CompatibilityFunction", "Bistable", 3, 3},
        {"FingerprintResult", "RejectedId", 0, 144},
        {"FingerprintResult", "Locked", 0, 161},
        {"FingerprintResult", "success", 7, 7},
        {"UploadRequestResult", "Finished", 0, 2},
        {"FirmwareUpdateStatus", "Finished", 0, 1},
        {"UploadRequestResult", "Failed", 0, 3},
        {"FirmwareUpdateStatus", "Failed", 0, 2},
        {"SMTPEncryptionType", "ssl", 2, 2},
        {"ReportColumnTypes", "AuthorizedBreatimeByCode", 0, 75},
        {"ReportColumnTypes", "AuthorizedBreaktimeByCode", 9, 9},
        {"ReportColumnTypes", "correctedleave", 9, 9},
        {"ReportColumnTypes", " CorrectedLeave", 9, 9},
        {"ReportColumnCategories", "XTorn", 0, 24},
        {"ReportTypes", "PinvaraBer", 0, 25},
        {"ReportTypes", "PinvaraBer2", 0, 33},
        {"ReportTypes", "none", 5, 5},
        {"ReportTypes", "3", 5, 5},
        {"ReportUserIdentifier", "UserId", 2, 2},
        {"WorktimeImportIdentifier", "UserId", 2, 0},
        {"WorktimeImportIdentifier", "UserID", 2, 2},
        {"PendingEditType", "new", 0, 0},
        {"PendingEditType", "New", 0, 1},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
        EXPECT_EQ(readRaw(keyOf(c.type), doc(c.text), c.start), c.expected);
    }
}

// The text is split at '|' and the value of each known name is ORed into a result that replaces
// the start. Unknown names and empty pieces add nothing, so "" over 9 gives 0. RelationChange
// "Any|HistoricChanged" gives 3|4 = 7, and "Linked||Unlinked" gives 1|2 = 3.
TEST(EnumHandlers, FlagSetsReadTextsSplitAtBars)
{
    const ReadCase cases[] = {
        {"WorktimeDataFormat", "", 9, 0},
        {"EntityChange", "", 9, 0},
        {"AdminAccessLevel", "None", 5, 0},
        {"AdminAccessLevel", "None|None", 5, 0},
        {"EntityChange", "Any", 0, 15},
        {"RelationChange", "Any|HistoricChanged", 0, 7},
        {"EntityChange", "Persisted|Nonsense", 0, 1},
        {"EntityChange", "persisted", 9, 0},
        {"EntityChange", " Persisted", 9, 0},
        {"RelationChange", "Linked|", 0, 1},
        {"RelationChange", "|Linked", 0, 1},
        {"RelationChange", "Linked||Unlinked", 0, 3},
        {"ZardoIncludedFiles", "Nonsense", 3, 0},
        {"SethrixData", "ArrivalLeave|WorkStartEnd", 0, 3},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
        EXPECT_EQ(readRaw(keyOf(c.type), doc(c.text), c.start), c.expected);
    }
}

// Every row whose bits all lie in the value is written, joined by '|' in table order. A row of
// value 0 always matches, so AdminAccessLevel 1 starts with "None". Combined rows appear when all
// their bits do: EntityChange 3 adds PersistedOrUpdated to Persisted and Updated. Bits with no row
// are dropped: AdminAccessLevel 8 gives "None" and EntityChange 32 gives "".
TEST(EnumHandlers, FlagSetsWriteEveryMatchingRowInTableOrder)
{
    const struct
    {
        const char* type;
        int value;
        const char* text;
    } cases[] = {
        {"WorktimeDataFormat", 0, "None"},
        {"EntityChange", 0, ""},
        {"AdminAccessLevel", 1, "None|CalendarPage"},
        {"AdminAccessLevel", 7, "None|CalendarPage|WorktimeProfilesPage|BasicReportsPage"},
        {"AdminAccessLevel", 8, "None"},
        {"SethrixData", 3, "Normal|ArrivalLeave|WorkStartEnd"},
        {"SethrixData", 0, "Normal"},
        {"EntityChange", 3, "Persisted|Updated|PersistedOrUpdated"},
        {"EntityChange", 11, "Persisted|Updated|Removed|PersistedOrUpdated|AnyCompleted"},
        {"EntityChange", 15, "Persisted|Updated|Removing|Removed|PersistedOrUpdated|AnyCompleted|Any"},
        {"EntityChange", 31,
         "Persisted|Updated|Removing|Removed|PersistedOrUpdated|AnyCompleted|Any|HistoricChanged"},
        {"EntityChange", 32, ""},
        {"RelationChange", 7, "Linked|Unlinked|Any|HistoricChanged"},
        {"WorktimeDataFormat", 63, "None|Intervals|Aggregated|Detailed|Balance|Common|ShiftOnly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.value));
        EXPECT_EQ(writeRaw(keyOf(c.type), c.value), jsonOfValue(c.text));
    }
}

TEST(EnumHandlers, WrongJsonTypesFailInTheArchiveAndLeaveTheTarget)
{
    // Any JSON type other than a string fails the rapidjson IsString() assertion, and a missing
    // member fails cereal's NVP lookup. The exact texts are checked.
    const struct
    {
        const char* json;
        const char* what;
    } cases[] = {
        {R"({"value": 1})", "rapidjson internal assertion failure: IsString()"},
        {R"({"value": null})", "rapidjson internal assertion failure: IsString()"},
        {R"({"value": true})", "rapidjson internal assertion failure: IsString()"},
        {R"({"value": ["Server"]})", "rapidjson internal assertion failure: IsString()"},
        {R"({"value": {"a": "Server"}})", "rapidjson internal assertion failure: IsString()"},
        {R"({"other": "Server"})", "JSON Parsing failed - provided NVP (value) not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Plain enumeration and flag set, pointer and variant reader alike.
        for (const char* type : {"DatabaseType", "UserDataColumns", "WorktimeDataFormat"}) {
            // The target starts at 3 and must still hold 3 after each failure.
            int raw = 3;
            std::istringstream is(c.json);
            cereal::JSONInputArchive archive(is);
            try {
                EnumSerializers::deserializers.at(keyOf(type))(archive, &raw, std::string("value"));
                ADD_FAILURE() << type << ": no exception";
            } catch (const cereal::Exception& e) {
                EXPECT_STREQ(e.what(), c.what) << type;
            }
            EXPECT_EQ(raw, 3) << type;

            // The variant keeps its 42 after each failure.
            QVariant variant(42);
            std::istringstream vis(c.json);
            cereal::JSONInputArchive varchive(vis);
            try {
                EnumSerializers::qdeserializers.at(keyOf(type))(varchive, variant, std::string("value"));
                ADD_FAILURE() << type << ": no exception";
            } catch (const cereal::Exception& e) {
                EXPECT_STREQ(e.what(), c.what) << type;
            }
            EXPECT_EQ(variant, QVariant(42)) << type;
        }
    }
    // A number is a cereal::RapidJSONException in particular.
    EXPECT_THROW(readRaw(keyOf("UserDataColumns"), R"({"value": 6})", 0), cereal::RapidJSONException);
}

TEST(EnumHandlers, EngagedNameOrArchiveNaming)
{
    // Raw 4 is written as "MSSQL"; the handler reads the pointer as an int.
    const int mssql = 4;
    std::ostringstream named;
    {
        cereal::JSONOutputArchive archive(named);
        EnumSerializers::serializers.at(kDatabaseType)(archive, &mssql, std::string("value"));
    }
    EXPECT_EQ(named.str(), jsonOfValue("MSSQL"));

    std::ostringstream unnamed;
    {
        cereal::JSONOutputArchive archive(unnamed);
        // Without a name cereal numbers the members in order. The variant writer, given an invalid
        // variant, writes the zero value "SQLite3" as "value1".
        EnumSerializers::serializers.at(kDatabaseType)(archive, &mssql, {});
        EnumSerializers::qserializers.at(kDatabaseType)(archive, QVariant(), {});
    }
    EXPECT_EQ(unnamed.str(), "{\n    \"value0\": \"MSSQL\",\n    \"value1\": \"SQLite3\"\n}");

    // Without a name, readers take the next values in document order.
    std::istringstream is(R"({"a": "Empty", "b": "Server"})");
    cereal::JSONInputArchive archive(is);
    int first = 0;
    QVariant second;
    EnumSerializers::deserializers.at(kDatabaseType)(archive, &first, {});
    EnumSerializers::qdeserializers.at(kDatabaseType)(archive, second, {});
    // "Empty" reads as raw 3.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second.value<vantor::common::DatabaseType>(), vantor::common::DatabaseType::Server);
}

TEST(EnumHandlers, VariantWriterTakesHeldConvertedOrZeroValue)
{
    const struct
    {
        const char* type;
        const char* textOfZero;
    } zeroCases[] = {
        {"DatabaseType", "SQLite3"},     {"ConnectionMode", "Http"},
        {"ResourceLockType", ""},        {"FingerprintResult", ""},
        {"EntityChange", ""},            {"WorktimeDataFormat", "None"},
        {"ReportTypes", "None"},         {"RecurringHolidayTimeUnit", "Year"},
        {"TerminalIdleSetup", "Logo"},   {"BatchEmailType", "WorktimeRequestApproval"},
    };
    // An invalid variant and a string that does not convert to a number both write the zero value.
    // Types with no row of value 0 write an empty string.
    for (const auto& c : zeroCases) {
        EXPECT_EQ(writeVariant(keyOf(c.type), QVariant()), jsonOfValue(c.textOfZero)) << c.type;
        EXPECT_EQ(writeVariant(keyOf(c.type), QVariant(QStringLiteral("no number"))),
                  jsonOfValue(c.textOfZero))
            << c.type;
    }
    EXPECT_EQ(writeVariant(kDatabaseType, QVariant::fromValue(vantor::common::DatabaseType::Empty)),
              jsonOfValue("Empty"));
    // Qt converts a number to the enumeration.
    EXPECT_EQ(writeVariant(kDatabaseType, QVariant(2)), jsonOfValue("Server"));
    EXPECT_EQ(writeVariant(kDatabaseType, QVariant(9)), jsonOfValue(""));
}

TEST(EnumHandlers, VariantReaderStoresNamedValuesOnly)
{
    // An invalid variant takes the enumeration type together with the value read.
    QVariant invalid;
    readVariant(kDatabaseType, doc("Server"), invalid);
    EXPECT_STREQ(invalid.typeName(), "vantor::common::DatabaseType");
    EXPECT_EQ(invalid.value<vantor::common::DatabaseType>(), vantor::common::DatabaseType::Server);

    // A variant holding a plain int keeps its type and value here, and the read value is not
    // stored.
    QVariant holdsInt(7);
    readVariant(kDatabaseType, doc("Oracle"), holdsInt);
    EXPECT_EQ(holdsInt.userType(), QMetaType::Int);
    EXPECT_EQ(holdsInt.toInt(), 7);

    // Same type, not shared: replaced in place.
    QVariant held = QVariant::fromValue(vantor::common::DatabaseType::Empty);
    readVariant(kDatabaseType, doc("MSSQL"), held);
    EXPECT_EQ(held.value<vantor::common::DatabaseType>(), vantor::common::DatabaseType::MSSQL);

    // A flag set always stores what it read, 0 for a text without a name.
    QVariant flags(7);
    readVariant(keyOf("ZardoIncludedFiles"), doc("Nonsense"), flags);
    EXPECT_STREQ(flags.typeName(), "vantor::common::ZardoIncludedFiles");
    EXPECT_EQ(static_cast<int>(flags.value<vantor::common::ZardoIncludedFiles>()), 0);
}

namespace {
// A record with enumeration members, written the way records write theirs.
struct ColumnLike
{
    // Non-zero defaults, so a read that stores nothing leaves a visible value behind.
    vantor::common::ReportColumnTypes columnType = vantor::common::ReportColumnTypes::Arrival;
    vantor::common::UserDataColumns userData = vantor::common::UserDataColumns::Email;
    vantor::common::SethrixData sethrix = vantor::common::SethrixData::Normal;

    template <class Archive>
    void serialize(Archive& archive)
    {
        archive(CEREAL_NVP(columnType), CEREAL_NVP(userData), CEREAL_NVP(sethrix));
    }
};
} // namespace

TEST(EnumHandlers, RecordMembersUseTheSameNames)
{
    ColumnLike record;
    // Raw 2 is no single name, so it is written as "Normal|WorkStartEnd": the zero row plus the
    // bit it contains.
    record.sethrix = static_cast<vantor::common::SethrixData>(2);
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        archive(cereal::make_nvp("record", record));
    }
    EXPECT_NE(os.str().find(R"("columnType": "Arrival")"), std::string::npos) << os.str();
    EXPECT_NE(os.str().find(R"("userData": "Email")"), std::string::npos) << os.str();
    EXPECT_NE(os.str().find(R"("sethrix": "Normal|WorkStartEnd")"), std::string::npos) << os.str();

    ColumnLike read;
    std::istringstream is(
        R"({"record": {"columnType": "NoSuchColumn", "userData": "Language", "sethrix": "ArrivalLeave"}})");
    cereal::JSONInputArchive archive(is);
    archive(cereal::make_nvp("record", read));
    // "NoSuchColumn" names no value, so columnType keeps its default Arrival; the other two
    // members read normally.
    EXPECT_EQ(read.columnType, vantor::common::ReportColumnTypes::Arrival);
    EXPECT_EQ(read.userData, vantor::common::UserDataColumns::Language);
    EXPECT_EQ(read.sethrix, vantor::common::SethrixData::ArrivalLeave);

    // A user-data column read under a member name the object lacks.
    std::istringstream missing(R"({"other": "UserId"})");
    cereal::JSONInputArchive missingArchive(missing);
    auto column = vantor::common::UserDataColumns::Room;
    try {
        // The record's own member names go through the same handlers, so a missing member raises
        // cereal's NVP text naming "userData".
        missingArchive(cereal::make_nvp("userData", column));
        ADD_FAILURE() << "no exception";
    } catch (const cereal::Exception& e) {
        EXPECT_STREQ(e.what(), "JSON Parsing failed - provided NVP (userData) not found");
    }
    // The target keeps Room after the failed read.
    EXPECT_EQ(column, vantor::common::UserDataColumns::Room);
}
