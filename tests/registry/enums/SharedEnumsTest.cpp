// Walks every name of every shared enumeration through the registered handlers
// and through cereal directly (the form a record member uses), and writes the
// values just outside each table.

#include "tests/registry/enums/EnumTestSupport.h"

#include "registry/enums/SharedEnums.h"

#include <gtest/gtest.h>

#include <QMetaType>

#include <functional>
#include <set>
#include <vector>

using namespace enumtest;
using vexo::serialization::details::EnumRow;
using vexo::serialization::details::EnumTraits;

namespace {

// One enumeration under test: its registry key, a copy of its name table, whether it is a flag
// set, and two cereal calls bound to the real type T, so the typed path can be compared with the
// registered handlers, which only see a raw int.
struct EnumCase
{
    std::string key;
    // Copied from EnumTraits<T>::rows. Every test loops over these rows, and the first test
    // requires each table to be non-empty.
    std::vector<EnumRow> rows;
    // Chooses which tests apply: flag sets skip the plain round trip and the outside-values test,
    // and only flag sets go through the flag-set test.
    bool flags;
    // cereal on a typed value: a named member, as inside a record.
    std::function<std::string(int)> writeMember;
    // Reads member "value" of json into a T preset to start, so a read that matches no name shows
    // up as start coming back unchanged.
    std::function<int(const std::string& json, int start)> readMember;
};

// The lambdas capture nothing and depend only on T, so each instantiation carries all the code
// that needs the real enumeration type.
template <typename T>
EnumCase caseOf(const char* key)
{
    EnumCase c;
    c.key = key;
    c.rows.assign(std::begin(EnumTraits<T>::rows), std::end(EnumTraits<T>::rows));
    c.flags = EnumTraits<T>::flags;
    c.writeMember = [](int raw) {
        std::ostringstream os;
        {
            cereal::JSONOutputArchive archive(os);
            // The cast to T makes cereal pick the enumeration's own save, as it would for a record
            // member of type T.
            archive(cereal::make_nvp("value", static_cast<T>(raw)));
        }
        return os.str();
    };
    c.readMember = [](const std::string& json, int start) {
        T value = static_cast<T>(start);
        std::istringstream is(json);
        cereal::JSONInputArchive archive(is);
        archive(cereal::make_nvp("value", value));
        return static_cast<int>(value);
    };
    return c;
}

// Stringizing NAME builds the key and the type from one token, so the two cannot name different
// enumerations.
#define ENUM_CASE(NAME) caseOf<vantor::common::NAME>("vantor::common::" #NAME)

const std::vector<EnumCase>& allEnums()
{
    // Built on the first call only and then shared by all tests; the next test checks that it
    // holds 47 distinct keys.
    static const std::vector<EnumCase> cases = {
        ENUM_CASE(ActivityLayer), ENUM_CASE(AdminAccessLevel), ENUM_CASE(BalanceStatus),
        ENUM_CASE(BatchEmailType), ENUM_CASE(CardDisplayFormat), ENUM_CASE(CardState),
        ENUM_CASE(CheckUserResponse), ENUM_CASE(CompatibilityFunction), ENUM_CASE(CompatibilityMode),
        ENUM_CASE(ConnectionMode), ENUM_CASE(DatabaseType), ENUM_CASE(DateFilterRegion),
        ENUM_CASE(EntityChange), ENUM_CASE(EventSeverity), ENUM_CASE(FingerprintResult),
        ENUM_CASE(FirmwareTarget), ENUM_CASE(FirmwareUpdateStatus), ENUM_CASE(ImportExportErrorCodes),
        ENUM_CASE(IncompatibilityCode), ENUM_CASE(PendingEditType), ENUM_CASE(RecurringHolidayTimeUnit),
        ENUM_CASE(RelationChange), ENUM_CASE(RelativeDateFilters), ENUM_CASE(RelativeIntervals),
        ENUM_CASE(ReportColumnCategories), ENUM_CASE(ReportColumnTypes), ENUM_CASE(ReportDebugLevel),
        ENUM_CASE(ReportDocumentCount), ENUM_CASE(ReportLevel), ENUM_CASE(ReportTypes),
        ENUM_CASE(ReportUserIdentifier), ENUM_CASE(ResourceLockType), ENUM_CASE(RuvanBerWorktimeHandling),
        ENUM_CASE(SMTPEncryptionType), ENUM_CASE(SMTPSSLTolerance), ENUM_CASE(SelvaranImportStatus),
        ENUM_CASE(SethrixData), ENUM_CASE(TerminalFirmwareTarget), ENUM_CASE(TerminalHeartbeatResponseOperation),
        ENUM_CASE(TerminalIdleSetup), ENUM_CASE(TutorialStep), ENUM_CASE(TutorialStepState),
        ENUM_CASE(UploadRequestResult), ENUM_CASE(UserDataColumns), ENUM_CASE(WorktimeDataFormat),
        ENUM_CASE(WorktimeImportIdentifier), ENUM_CASE(ZardoIncludedFiles),
    };
    return cases;
}

// Start value for reads: a read that names no row must hand it back unchanged.
const int kUntouched = 0x5a5a;

} // namespace

TEST(SharedEnums, FortySevenDistinctKeysWithTables)
{
    // A set, so a key listed twice would leave its size below 47 even though the vector holds 47
    // entries.
    std::set<std::string> keys;
    for (const EnumCase& c : allEnums()) {
        keys.insert(c.key);
        EXPECT_FALSE(c.rows.empty()) << c.key;
    }
    EXPECT_EQ(keys.size(), 47u);
}

// value -> name -> value for every row of every plain enumeration, through all
// four handlers and through cereal on the typed value.
TEST(SharedEnums, EveryNameOfEveryPlainEnumerationRoundTrips)
{
    for (const EnumCase& c : allEnums()) {
        if (c.flags)
            continue;
        // The key must also be a registered Qt metatype name, because the variant handlers produce
        // values of that type.
        const int typeId = QMetaType::type(c.key.c_str());
        ASSERT_NE(typeId, QMetaType::UnknownType) << c.key;
        for (const EnumRow& row : c.rows) {
            SCOPED_TRACE(c.key + " " + row.name);
            const std::string expected = jsonOfValue(row.name);
            EXPECT_EQ(writeRaw(c.key, row.value), expected);
            EXPECT_EQ(c.writeMember(row.value), expected);
            // With kUntouched as the start, a match is visible: the result must now equal
            // row.value.
            EXPECT_EQ(readRaw(c.key, doc(row.name), kUntouched), row.value);
            EXPECT_EQ(c.readMember(doc(row.name), kUntouched), row.value);

            QVariant variant;
            readVariant(c.key, doc(row.name), variant);
            // The variant must carry the enumeration's own metatype; its storage is then read as
            // an int to compare the value.
            ASSERT_EQ(variant.userType(), typeId);
            EXPECT_EQ(*static_cast<const int*>(variant.constData()), row.value);
            // Writing back the variant that was just read must give the same text as writing the
            // raw value.
            EXPECT_EQ(writeVariant(c.key, variant), expected);
        }
    }
}

// Values just below and above each table, and the gaps inside it, have no name:
// written as "", and "" reads as no name (the target keeps its value).
TEST(SharedEnums, ValuesOutsideEachTableAreWrittenEmpty)
{
    for (const EnumCase& c : allEnums()) {
        if (c.flags)
            continue;
        std::set<int> named;
        for (const EnumRow& row : c.rows)
            named.insert(row.value);
        // Candidates are one below the smallest value, one above the largest, -1, and each gap in
        // between; values {0, 1, 3} give -1, 4, -1 and 2. This needs a non-empty table.
        std::vector<int> outside = {*named.begin() - 1, *named.rbegin() + 1, -1};
        for (int v = *named.begin(); v < *named.rbegin(); ++v) {
            if (!named.count(v))
                outside.push_back(v);
        }
        for (int v : outside) {
            // -1 may be a named value, and it can also be listed twice; named candidates are
            // skipped, while a repeat is simply checked again.
            if (named.count(v))
                continue;
            SCOPED_TRACE(c.key + " " + std::to_string(v));
            EXPECT_EQ(writeRaw(c.key, v), jsonOfValue(""));
            EXPECT_EQ(c.writeMember(v), jsonOfValue(""));
        }
        // The empty text matches no row, so the start value must survive both read paths.
        EXPECT_EQ(readRaw(c.key, doc(""), kUntouched), kUntouched) << c.key;
        EXPECT_EQ(c.readMember(doc(""), kUntouched), kUntouched) << c.key;
    }
}

// Flag sets: every row's value writes a text that reads back as that value, and
// every name alone reads as its row's value; a bit above the table has no name.
TEST(SharedEnums, EveryNameOfEveryFlagSetRoundTrips)
{
    int flagSets = 0;
    for (const EnumCase& c : allEnums()) {
        if (!c.flags)
            continue;
        ++flagSets;
        int covered = 0;
        for (const EnumRow& row : c.rows) {
            SCOPED_TRACE(c.key + " " + row.name);
            // Collects every bit that any row sets, so that a bit used by no row can be picked
            // below.
            covered |= row.value;
            EXPECT_EQ(readRaw(c.key, doc(row.name), kUntouched), row.value);
            EXPECT_EQ(c.readMember(doc(row.name), kUntouched), row.value);
            // The written text is taken out of member "value" and read back, so the round trip is
            // checked without fixing how a set is spelled.
            std::istringstream written(writeRaw(c.key, row.value));
            cereal::JSONInputArchive archive(written);
            std::string text;
            archive(cereal::make_nvp("value", text));
            EXPECT_EQ(readRaw(c.key, doc(text), kUntouched), row.value) << text;
        }
        // (covered + 1) & ~covered is the lowest bit not in covered: rows 1, 2, 4 give covered 7
        // and nextBit 8, while rows 1, 4 give covered 5 and nextBit 2.
        const int nextBit = (covered + 1) & ~covered;
        const std::string zeroText = writeRaw(c.key, 0);
        // A bit that no row names writes the same text as zero, and that text reads back as 0.
        EXPECT_EQ(writeRaw(c.key, nextBit), zeroText) << c.key;
        EXPECT_EQ(readRaw(c.key, zeroText, kUntouched), 0) << c.key;
    }
    // Exactly six of the 47 enumerations are flag sets.
    EXPECT_EQ(flagSets, 6);
}
