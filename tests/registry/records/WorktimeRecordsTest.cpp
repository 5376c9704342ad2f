// The worktime records: optional figures, flat maps keyed by integers (with the
// break map's own reader), the nested last event and calculation outcome, the
// interval and activity lists, the report column and period records, and the
// pending edits with their spellings.

#include "tests/registry/records/RecordTestSupport.h"

#include "host/core/entity/Entities.h"
#include "registry/records/RelativeInterval.h"
#include "registry/records/SharedRecords.h"

#include <gtest/gtest.h>

using namespace recordtest;
using namespace vantor::common;
namespace db = vantor::db;

namespace {

// Registry keys of the records tested here; the helpers look the handlers up in the DTOSerializers
// maps by these exact strings, so a key must match the registered name letter for letter.
const std::string kAggregated = "vantor::common::AggregatedWorktimeBase";
const std::string kIntervals = "vantor::common::ActivityIntervalsBase";
const std::string kInterval = "vantor::common::ActivityIntervalBase";
const std::string kBalance = "vantor::common::BalanceDataBase";
const std::string kDetailed = "vantor::common::DetailedActivityBase";
const std::string kDetailedList = "vantor::common::DetailedActivitiesBase";
const std::string kXef = "vantor::common::XEFExportParams";
const std::string kColumn = "vantor::common::ReportColumnBase";
const std::string kPeriod = "vantor::common::RelativeIntervalBase";

// Reads `object` as the "value" member of a fresh document into a copy of `start`, so a test can
// seed members first and see which ones the read leaves alone.
AggregatedWorktimeBase readAggregated(const std::string& object, AggregatedWorktimeBase start = {})
{
    return read<AggregatedWorktimeBase>(kAggregated, doc(object), start);
}

} // namespace

// Writing an invalid QVariant gives the default record: all 66 members are written, unset dates
// and times as empty text, maps as empty objects and enumerations by name, while the optional
// balance is left out entirely rather than written as null.
TEST(AggregatedWorktime, DefaultRecordLeavesOutTheOptionalFigures)
{
    const std::string text = writeVariant(kAggregated, QVariant());
    EXPECT_EQ(memberNames(text).size(), 66u);
    for (const char* member : {"date", "arrival", "leave", "firstActivity", "lastActivity", "overtimeStart",
                               "periodicControlIntervalStart", "periodicControlIntervalEnd"})
        EXPECT_EQ(valueText(text, {"value", member}), "\"\"") << member;
    EXPECT_EQ(valueText(text, {"value", "breaktimeByType"}), "{}");
    EXPECT_EQ(valueText(text, {"value", "xTornWorktimeByProjectIds"}), "{}");
    EXPECT_EQ(valueText(text, {"value", "balanceStatus"}), "\"Pending\"");
    // The nested outcome record is written in full even when default, with its three members in
    // this order.
    EXPECT_EQ(valueText(text, {"value", "meta"}), "{\"successful\":false,\"errorMessage\":\"\",\"pipelineStep\":\"\"}");
    EXPECT_EQ(valueText(text, {"value", "shiftDetection"}), "\"None\"");
    EXPECT_EQ(valueText(text, {"value", "balance"}), "<absent>");
}

TEST(AggregatedWorktime, OptionalFiguresAreEmptiedBeforeEveryRead)
{
    // A zero balance still counts as present: the optional holds 0 and is written back as 0, not
    // left out.
    const AggregatedWorktimeBase zero = readAggregated("{\"balance\": 0}");
    ASSERT_TRUE(zero.balance_);
    EXPECT_EQ(*zero.balance_, 0);
    EXPECT_EQ(valueText(write(kAggregated, zero), {"value", "balance"}), "0");

    // Seeds an optional (balance 30) and a plain member (worktime 480); the document names
    // neither. Afterwards balance is empty but worktime is still 480, so optionals are reset
    // before the read while plain members keep their value when absent.
    AggregatedWorktimeBase start;
    start.balance_ = 30;
    start.worktime_ = 480;
    const AggregatedWorktimeBase read = readAggregated("{\"overtime\": 5}", start);
    EXPECT_FALSE(read.balance_);
    EXPECT_EQ(read.worktime_, 480);
    EXPECT_EQ(read.overtime_, 5);
    EXPECT_EQ(valueText(write(kAggregated, read), {"value", "balance"}), "<absent>");

    // Null is not taken as an empty optional; the int read fails, and the rapidjson assertion
    // reaches failureOf as a std::exception carrying this text.
    EXPECT_EQ(failureOf([] { readAggregated("{\"balance\": null}"); }),
              "rapidjson internal assertion failure: data_.f.flags & kIntFlag");
}

// Member names are parsed as decimal ints, so "10" and "2" become keys 10 and 2; the map orders by
// number, and 2 comes first even though "10" sorts first as text.
TEST(AggregatedWorktime, BreakMapIsReadByDecimalKeysAndWrittenInKeyOrder)
{
    const AggregatedWorktimeBase r = readAggregated(
        "{\"breaktimeByType\": {\"10\": {\"breaktime\": 10}, \"2\": {\"breaktime\": 2, \"isPaidBreak\": true}}}");
    ASSERT_EQ(r.breaktimeByType_.size(), 2);
    EXPECT_EQ(r.breaktimeByType_.firstKey(), 2);
    EXPECT_TRUE(r.breaktimeByType_.value(2).isPaidBreak_);
    const std::string text = write(kAggregated, r);
    EXPECT_EQ(memberNames(text, {"value", "breaktimeByType"}), (std::vector<std::string>{"2", "10"}));
    // Each entry is written with all six members in this fixed order, including those missing from
    // the input.
    EXPECT_EQ(memberNames(text, {"value", "breaktimeByType", "2"}),
              (std::vector<std::string>{"breaktimeId", "breaktime", "isPaidBreak", "paidBreaktime",
                                        "unauthorizedBreaktime", "authorizedBreaktime"}));

    // "1" and "01" name one key: both entries are kept, the later one is found and written.
    const AggregatedWorktimeBase twice =
        readAggregated("{\"breaktimeByType\": {\"1\": {\"breaktime\": 30}, \"01\": {\"breaktime\": 45}}}");
    // Both entries count in size(), yet the written object below has a single "1" member holding
    // the later values, so a write and read back leaves one entry.
    EXPECT_EQ(twice.breaktimeByType_.size(), 2);
    EXPECT_EQ(twice.breaktimeByType_.value(1).breaktime_, 45);
    EXPECT_EQ(valueText(write(kAggregated, twice), {"value", "breaktimeByType"}),
              "{\"1\":{\"breaktimeId\":0,\"breaktime\":45,\"isPaidBreak\":false,\"paidBreaktime\":0,"
              "\"unauthorizedBreaktime\":0,\"authorizedBreaktime\":0}}");

    // Names that are no decimal int give key 0; empty values give default entries.
    const AggregatedWorktimeBase odd =
        readAggregated("{\"breaktimeByType\": {\"x\": [], \"1.5\": {}, \"99999999999\": {\"breaktime\": 1}}}");
    // "x", "1.5" and a number beyond int range all give key 0, so three entries share it; value(0)
    // is the last one, breaktime 1, after an array and an empty object have given default entries.
    EXPECT_EQ(odd.breaktimeByType_.keys(), (QList<int>{0, 0, 0}));
    EXPECT_EQ(odd.breaktimeByType_.value(0).breaktime_, 1);
}

TEST(AggregatedWorktime, BreakMapFailuresKeepTheEntriesReadBefore)
{
    AggregatedWorktimeBase r;
    // Key 7 is present before the read; afterwards only key 3 remains, so the map is cleared
    // before its entries are read, and the entry read before the failing "4": 5 is kept.
    r.breaktimeByType_.insert(7, BreaktimeData());
    EXPECT_EQ(failureOf([&] {
                  readPointer(kAggregated, doc("{\"breaktimeByType\": {\"3\": {\"breaktime\": 3}, \"4\": 5}}"), &r);
              }),
              "rapidjson internal assertion failure: IsObject()");
    EXPECT_EQ(r.breaktimeByType_.keys(), QList<int>{3});

    // An array, or an empty object, empties the map.
    for (const char* empty : {"[]", "{}"}) {
        // Both maps are refilled each round so that each empty form is shown clearing a map that
        // has entries.
        r.breaktimeByType_.insert(7, BreaktimeData());
        r.overtimeByType_.insert(7, 7);
        readPointer(kAggregated,
                    doc(std::string("{\"breaktimeByType\": ") + empty + ", \"overtimeByType\": " + empty + "}"), &r);
        EXPECT_TRUE(r.breaktimeByType_.isEmpty()) << empty;
        EXPECT_TRUE(r.overtimeByType_.isEmpty()) << empty;
    }
    // A number where a map is expected fails, although an array is accepted as empty above.
    EXPECT_EQ(failureOf([] { readAggregated("{\"overtimeByType\": 5}"); }),
              "rapidjson internal assertion failure: IsObject()");
    // Map values must be JSON ints; a quoted number is not converted.
    EXPECT_EQ(failureOf([] { readAggregated("{\"overtimeByType\": {\"1\": \"5\"}}"); }),
              "rapidjson internal assertion failure: data_.f.flags & kIntFlag");
}

TEST(AggregatedWorktime, IntMapsWriteNegativeAndOrderedKeys)
{
    AggregatedWorktimeBase r;
    // Keys are written with their sign and in numeric order: -3, 2, 10.
    r.overtimeByType_ = {{10, 1}, {-3, 2}, {2, 3}};
    EXPECT_EQ(valueText(write(kAggregated, r), {"value", "overtimeByType"}), "{\"-3\":2,\"2\":3,\"10\":1}");
}

TEST(AggregatedWorktime, LastEventAndOutcomeAreNestedRecords)
{
    // The nested last event is created from an object that holds only activityCode; its other
    // members stay default, with a null timestamp that is written as empty text.
    const AggregatedWorktimeBase r = readAggregated("{\"dailyLastEvent\": {\"activityCode\": 5}}");
    ASSERT_TRUE(r.dailyLastEvent_);
    EXPECT_EQ(r.dailyLastEvent_->activityCode_, 5);
    EXPECT_TRUE(r.dailyLastEvent_->timestamp_.isNull());
    EXPECT_EQ(valueText(write(kAggregated, r), {"value", "dailyLastEvent"}),
              "{\"activityCode\":5,\"activityName\":\"\",\"timestamp\":\"\",\"location\":\"\"}");

    // An empty array still yields a present last event.
    EXPECT_TRUE(readAggregated("{\"dailyLastEvent\": []}").dailyLastEvent_);

    AggregatedWorktimeBase start;
    start.meta_.errorMessage_ = "kept";
    // The outcome record is read in place: successful comes from the document, and errorMessage
    // "kept" from the seeded record survives.
    const AggregatedWorktimeBase nested = readAggregated("{\"meta\": {\"successful\": true}}", start);
    EXPECT_TRUE(nested.meta_.successful_);
    EXPECT_EQ(nested.meta_.errorMessage_, "kept");
    EXPECT_EQ(failureOf([] { readAggregated("{\"meta\": null}"); }), "rapidjson internal assertion failure: IsObject()");
}

TEST(AggregatedWorktime, WrongTypeEndsTheReadAfterWhatWasRead)
{
    AggregatedWorktimeBase r;
    // The unknown member is skipped without failure; null for problems fails the string read.
    // userName, already read, stays set and worktime stays 0, so a failed read leaves a partly
    // updated record.
    EXPECT_EQ(failureOf([&] {
                  readPointer(kAggregated, doc("{\"userName\": \"anna\", \"unknown\": 1, \"problems\": null, \"worktime\": 5}"), &r);
              }),
              "rapidjson internal assertion failure: IsString()");
    EXPECT_EQ(r.userName_, "anna");
    EXPECT_EQ(r.worktime_, 0);

    // The three enumerations are read from their names.
    const AggregatedWorktimeBase names =
        readAggregated("{\"problems\": \"Overlap\", \"highestSeverityProblem\": \"Error\", \"shiftDetection\": \"ByTimeline\"}");
    EXPECT_EQ(names.problems_, db::WorktimeProblems::Overlap);
    EXPECT_EQ(names.highestSeverityProblem_, db::WorktimeProblemSeverities::Error);
    EXPECT_EQ(names.shiftDetection_, db::ShiftDetectionMethods::ByTimeline);
}

TEST(ActivityIntervals, DefaultRecordAndNestedMembers)
{
    const std::string text = writeVariant(kIntervals, QVariant());
    // The default interval list record has 30 members with both lists written as empty arrays; a
    // single interval has 19 members and an empty start.
    EXPECT_EQ(memberNames(text).size(), 30u);
    EXPECT_EQ(valueText(text, {"value", "intervals"}), "[]");
    EXPECT_EQ(valueText(text, {"value", "allowances"}), "[]");
    EXPECT_EQ(memberNames(writeVariant(kInterval, QVariant())).size(), 19u);
    EXPECT_EQ(valueText(writeVariant(kInterval, QVariant()), {"value", "start"}), "\"\"");
}

TEST(ActivityIntervals, ListIsFittedToTheArrayAndReadInPlace)
{
    const std::string three = "{\"intervals\": [{\"activityCode\": 1}, {\"activityCode\": 2}, {\"activityCode\": 3}]}";
    // Three array elements become three list entries in the same order, and the write keeps that
    // order, as the text positions of the codes show.
    ActivityIntervalsBase r = read<ActivityIntervalsBase>(kIntervals, doc(three));
    ASSERT_EQ(r.intervals_.size(), 3);
    EXPECT_EQ(r.intervals_.at(2).activityCode_, 3);
    const std::string written = write(kIntervals, r);
    EXPECT_LT(written.find("\"activityCode\": 1"), written.find("\"activityCode\": 2"));
    EXPECT_LT(written.find("\"activityCode\": 2"), written.find("\"activityCode\": 3"));

    // Marks every entry with a member the next document lacks (readerName) and an optional
    // (invalidCode).
    for (ActivityInterval& i : r.intervals_) {
        i.readerName_ = "kept";
        i.invalidCode_ = 4;
    }
    // Reading a one-element array shrinks the list to one and reads entry 0 in place: readerName
    // "kept" survives while the optional invalidCode is reset.
    readPointer(kIntervals, doc("{\"intervals\": [{\"activityCode\": 9}]}"), &r);
    ASSERT_EQ(r.intervals_.size(), 1);
    EXPECT_EQ(r.intervals_.at(0).activityCode_, 9);
    EXPECT_EQ(r.intervals_.at(0).readerName_, "kept");
    EXPECT_FALSE(r.intervals_.at(0).invalidCode_);

    readPointer(kIntervals, doc("{\"intervals\": []}"), &r);
    EXPECT_TRUE(r.intervals_.isEmpty());
    // An object where the list expects an array fails; in allowances, {} is read and then 3 fails
    // because each element must be an object.
    EXPECT_EQ(failureOf([&] { readPointer(kIntervals, doc("{\"intervals\": {}}"), &r); }),
              "rapidjson internal assertion failure: IsArray()");
    EXPECT_EQ(failureOf([&] { readPointer(kIntervals, doc("{\"allowances\": [{}, 3]}"), &r); }),
              "rapidjson internal assertion failure: IsObject()");
}

TEST(ActivityIntervals, InvalidCodeZeroIsDistinctFromEmpty)
{
    // invalidCode 0 is present, not empty; it is written as 0 and is the tenth member (index 9) of
    // the interval.
    const ActivityIntervalBase zero = read<ActivityIntervalBase>(kInterval, doc("{\"invalidCode\": 0}"));
    ASSERT_TRUE(zero.invalidCode_);
    const std::string text = write(kInterval, zero);
    EXPECT_EQ(valueText(text, {"value", "invalidCode"}), "0");
    const std::vector<std::string> names = memberNames(text);
    EXPECT_EQ(std::find(names.begin(), names.end(), "invalidCode") - names.begin(), 9);

    ActivityIntervalBase start;
    start.invalidCode_ = 7;
    start.message_ = "kept";
    // Even an empty object resets the optional invalidCode, while message keeps "kept".
    const ActivityIntervalBase read = recordtest::read<ActivityIntervalBase>(kInterval, doc("{}"), start);
    EXPECT_FALSE(read.invalidCode_);
    EXPECT_EQ(read.message_, "kept");

    const ActivityIntervalBase seconds =
        recordtest::read<ActivityIntervalBase>(kInterval, doc("{\"start\": \"2024-03-05 07:08:09\"}"));
    // A timestamp with whole seconds is accepted and written back with milliseconds, ".000".
    EXPECT_EQ(valueText(write(kInterval, seconds), {"value", "start"}), "\"2024-03-05 07:08:09.000\"");
}

TEST(BalanceData, DefaultsOptionalOvertimeAndStatusNames)
{
    const std::string text = writeVariant(kBalance, QVariant());
    // The default balance record has 17 members, status "Pending" and an empty periodStart.
    EXPECT_EQ(memberNames(text).size(), 17u);
    EXPECT_EQ(valueText(text, {"value", "balanceStatus"}), "\"Pending\"");
    EXPECT_EQ(valueText(text, {"value", "periodStart"}), "\"\"");

    // As with the other optionals, overtime 0 is present and written as 0.
    const BalanceDataBase zero = read<BalanceDataBase>(kBalance, doc("{\"overtime\": 0}"));
    ASSERT_TRUE(zero.overtime_);
    EXPECT_EQ(valueText(write(kBalance, zero), {"value", "overtime"}), "0");

    BalanceDataBase status = read<BalanceDataBase>(kBalance, doc("{\"balanceStatus\": \"Error\"}"));
    EXPECT_EQ(status.balanceStatus_, BalanceStatus::Error);
    readPointer(kBalance, doc("{\"balanceStatus\": \"error\"}"), &status);
    EXPECT_EQ(status.balanceStatus_, BalanceStatus::Error);

    const BalanceDataBase maps =
        read<BalanceDataBase>(kBalance, doc("{\"overtimeByType\": {\"10\": 30, \"2\": 45}, \"periodStart\": \"2024-02-30\"}"));
    EXPECT_EQ(memberNames(write(kBalance, maps), {"value", "overtimeByType"}), (std::vector<std::string>{"2", "10"}));
    EXPECT_TRUE(maps.periodStart_.isNull());
    EXPECT_EQ(valueText(write(kBalance, maps), {"value", "periodStart"}), "\"\"");
}

TEST(DetailedActivities, OptionalInvalidCodeAndListFitting)
{
    DetailedActivityBase activity;
    // With invalidCode unset the activity writes 17 members; set to 0 it writes 18, with
    // invalidCode at index 16.
    EXPECT_EQ(memberNames(write(kDetailed, activity)).size(), 17u);
    activity.invalidCode_ = 0;
    const std::vector<std::string> names = memberNames(write(kDetailed, activity));
    ASSERT_EQ(names.size(), 18u);
    EXPECT_EQ(names[16], "invalidCode");

    EXPECT_EQ(valueText(writeVariant(kDetailedList, QVariant()), {"value"}),
              "{\"activities\":[],\"hiddenActivities\":[]}");

    // Five entries, each marked with readerName "old", to show which entries the reads below
    // reuse.
    DetailedActivitiesBase list;
    for (int i = 0; i < 5; ++i) {
        DetailedActivity a;
        a.readerName_ = "old";
        list.activities_ << a;
    }
    // The list is cut to the two array elements; entry 1 is read in place and keeps readerName
    // "old".
    readPointer(kDetailedList, doc("{\"activities\": [{\"activityCode\": 1}, {\"activityCode\": 2}]}"), &list);
    ASSERT_EQ(list.activities_.size(), 2);
    EXPECT_EQ(list.activities_.at(1).activityCode_, 2);
    EXPECT_EQ(list.activities_.at(1).readerName_, "old");

    // Growing back to five: entries 0 and 1 are reused and keep "old", while entries 2 to 4 are
    // new default entries, so entry 4 has an empty readerName and takes isPaid from the document.
    readPointer(kDetailedList, doc("{\"activities\": [{}, {}, {}, {}, {\"isPaid\": true}]}"), &list);
    ASSERT_EQ(list.activities_.size(), 5);
    EXPECT_EQ(list.activities_.at(0).readerName_, "old");
    EXPECT_TRUE(list.activities_.at(4).readerName_.isEmpty());
    EXPECT_TRUE(list.activities_.at(4).isPaid_);

    // A number, a string, a bool and null each fail as list elements, since every element must be
    // an object.
    for (const char* element : {"1", "\"x\"", "true", "null"})
        EXPECT_EQ(failureOf([&] {
                      readPointer(kDetailedList, doc(std::string("{\"hiddenActivities\": [") + element + "]}"), &list);
                  }),
                  "rapidjson internal assertion failure: IsObject()")
            << element;
    // Null for an optional int fails rather than emptying it.
    EXPECT_EQ(failureOf([&] { readPointer(kDetailed, doc("{\"invalidCode\": null}"), &activity); }),
              "rapidjson internal assertion failure: data_.f.flags & kIntFlag");
}

TEST(ReportRecords, DefaultsAndColumnsReadThroughTheBaseMembers)
{
    // Default texts of a report column, a relative period (Absolute) and the export parameters
    // with no columns.
    EXPECT_EQ(valueText(writeVariant(kColumn, QVariant()), {"value"}),
              "{\"columnType\":\"Username\",\"additionalData\":0,\"reportLevel\":\"None\",\"customHeader\":\"\"}");
    EXPECT_EQ(valueText(writeVariant(kPeriod, QVariant()), {"value"}), "{\"interval\":\"Absolute\"}");
    EXPECT_EQ(valueText(writeVariant(kXef, QVariant()), {"value"}),
              "{\"companyName\":\"\",\"taxNumber\":\"\",\"activityCodeId\":0,\"columns\":[]}");

    XEFExportParams params;
    ReportColumn column(ReportColumnTypes::Date, ReportLevel::Raw, 3);
    // displayName is set only to show that the write leaves it out; customHeader is written and is
    // checked after the read.
    column.displayName_ = "host only";
    column.customHeader_ = "kept";
    params.columns_ << column;
    const std::string text = write(kXef, params);
    EXPECT_EQ(text.find("host only"), std::string::npos);

    // Column 0 is read in place: additionalData becomes 8 while customHeader and the unwritten
    // displayName keep their values. Column 1 is new, so reportLevel is the default None rather
    // than the Raw of the seeded column.
    readPointer(kXef, doc("{\"columns\": [{\"additionalData\": 8}, {\"columnType\": \"UserData\"}]}"), &params);
    ASSERT_EQ(params.columns_.size(), 2);
    EXPECT_EQ(params.columns_.at(0).additionalData_, 8);
    EXPECT_EQ(params.columns_.at(0).customHeader_, "kept");
    EXPECT_EQ(params.columns_.at(0).displayName_, "host only");
    EXPECT_EQ(params.columns_.at(1).columnType_, ReportColumnTypes::UserData);
    EXPECT_EQ(params.columns_.at(1).reportLevel_, ReportLevel::None);

    readPointer(kXef, doc("{\"columns\": []}"), &params);
    EXPECT_TRUE(params.columns_.isEmpty());
    // customHeader must be a JSON string; a number fails.
    EXPECT_EQ(failureOf([&] { readPointer(kColumn, doc("{\"customHeader\": 3}"), &column); }),
              "rapidjson internal assertion failure: IsString()");
    // An unknown column name leaves columnType as it was, Date, without failure.
    readPointer(kColumn, doc("{\"columnType\": \"NoSuchColumn\"}"), &column);
    EXPECT_EQ(column.columnType_, ReportColumnTypes::Date);

    // The period is read in place, from Today to Yesterday.
    RelativeInterval period(RelativeIntervals::Today);
    readPointer(kPeriod, doc("{\"interval\": \"Yesterday\"}"), &period);
    EXPECT_EQ(period.interval_, RelativeIntervals::Yesterday);
}

TEST(PendingEdits, KeysAreMatchedExactlyAndEnumerationsByName)
{
    const std::string pendingInterval = "vantor::common::PendingActivityIntervalBase";
    const std::string pendingCorrection = "vantor::common::PendingCorrectionBase";
    const std::string pendingEntry = "vantor::common::PendingCalendarEntryBase";

    // The default pending interval writes its eleven members in this order, enumerations by name
    // and dates as empty text.
    EXPECT_EQ(valueText(writeVariant(pendingInterval, QVariant()), {"value"}),
              "{\"editType\":\"Deleted\",\"date\":\"\",\"start\":\"\",\"end\":\"\",\"kind\":\"Presence\","
              "\"activityCodeId\":0,\"overtimeTypeId\":0,\"category\":\"Work\",\"lastModified\":\"\","
              "\"customActivityId\":0,\"deletedId\":0}");
    // The default entryType is written as empty text.
    EXPECT_EQ(valueText(writeVariant(pendingEntry, QVariant()), {"value", "entryType"}), "\"\"");

    PendingCorrectionBase correction;
    // The member is named overimeTypeId_; a document member spelled "overtimeTypeId" is ignored,
    // so 4 stays, while editType and kind are read by name.
    correction.overimeTypeId_ = 4;
    readPointer(pendingCorrection, doc("{\"overtimeTypeId\": 9, \"editType\": \"New\", \"kind\": \"Remove\"}"), &correction);
    EXPECT_EQ(correction.overimeTypeId_, 4);
    EXPECT_EQ(correction.editType_, PendingEditType::New);
    EXPECT_EQ(correction.kind_, db::WorktimeCorrectionKind::Remove);
    // Only the spelling "overimeTypeId" reaches the member, which becomes 9.
    readPointer(pendingCorrection, doc("{\"overimeTypeId\": 9, \"editType\": \"new\"}"), &correction);
    EXPECT_EQ(correction.overimeTypeId_, 9);
    EXPECT_EQ(correction.editType_, PendingEditType::New);

    const PendingCalendarEntryBase entry =
        read<PendingCalendarEntryBase>(pendingEntry, doc("{\"deletedId\": 2, \"entryType\": \"User\", \"editType\": \"New\"}"));
    EXPECT_EQ(entry.entryType_, db::EntityType::User);
    EXPECT_EQ(entry.deletedId_, 2);
    // Int members reject a fractional number, and dates reject a number in place of text.
    EXPECT_EQ(failureOf([&] { read<PendingCalendarEntryBase>(pendingEntry, doc("{\"userId\": 1.5}")); }),
              "rapidjson internal assertion failure: data_.f.flags & kIntFlag");
    EXPECT_EQ(failureOf([&] { read<PendingCalendarEntryBase>(pendingEntry, doc("{\"date\": 20240305}")); }),
              "rapidjson internal assertion failure: IsString()");
}

TEST(WorktimeReportParams, DefaultRecordWritesAllMembersWithTheirDefaults)
{
    // The default report parameters write all 42 members; an empty pendingDataSet is written as an
    // object holding only polymorphic_id 0.
    const std::string text = writeVariant("vantor::common::WorktimeReportParamsBase", QVariant());
    EXPECT_EQ(memberNames(text).size(), 42u);
    const std::pair<const char*, const char*> expected[] = {
        {"reportType", "\"None\""},
        {"skipCacheUpdate", "false"},
        {"companyId", "0"},
        {"userIds", "[]"},
        {"reportColumns", "[]"},
        {"startDate", "\"\""},
        {"startTime", "\"\""},
        {"endDate", "\"\""},
        {"endTime", "\"\""},
        {"requiredReportLevel", "\"None\""},
        {"pendingDataSet", "{\"polymorphic_id\":0}"},
        {"relativeTimeInterval", "{\"interval\":\"Absolute\"}"},
        {"documentCount", "\"Multiple\""},
        {"debugLevel", "\"None\""},
        {"ruvanHandling", "\"Assignment\""},
        {"sethrixStartData", "\"Normal\""},
        {"sethrixEndData", "\"Normal\""},
        {"dayOffStatuses", "[]"},
        {"calendarDetailColumns", "[]"},
        {"userIdentifier", "\"UserID\""},
        {"zardoFilesToExport", "\"None\""},
        {"xefParams", "{\"companyName\":\"\",\"taxNumber\":\"\",\"activityCodeId\":0,\"columns\":[]}"},
    };
    for (const auto& member : expected)
        EXPECT_EQ(valueText(text, {"value", member.first}), member.second) << member.first;
}

TEST(WorktimeReportParams, ReadingKeepsWhatTheObjectLacks)
{
    const std::string key = "vantor::common::WorktimeReportParamsBase";
    QVariant fresh;
    // Reading into an empty QVariant fills a new record: companyId is taken and the unknown member
    // is skipped.
    readVariant(key, doc("{\"companyId\": 7, \"unknown\": {\"a\": [1]}}"), fresh);
    WorktimeReportParamsBase params = fresh.value<WorktimeReportParamsBase>();
    EXPECT_EQ(params.companyId_, 7);
    std::string expected = writeVariant(key, QVariant());
    // The expected text is the default write with one change; 14 is the length of "\"companyId\":
    // 0" (quote, nine letters, quote, colon, space, digit), so the replacement swaps 0 for 7 and
    // shows every other member is default.
    expected.replace(expected.find("\"companyId\": 0"), 14, "\"companyId\": 7");
    EXPECT_EQ(write(key, params), expected);

    // Seeds members that the next document either replaces or only partly names.
    params.userIds_ = {1, 2, 3, 4, 5};
    params.relativeTimeInterval_.interval_ = RelativeIntervals::Today;
    params.xefParams_.taxNumber_ = "kept";
    readPointer(key,
                doc("{\"userIds\": [9, 8, 7], \"relativeTimeInterval\": {}, \"xefParams\": {\"companyName\": \"Acme\"},"
                    " \"startDate\": \"05/03/2024\", \"endDate\": \"\", \"startTime\": \"08:00\","
                    " \"endTime\": \"08:00:00.000\", \"dayOffStatuses\": [\"Rejected\", \"Approved\"]}"),
                &params);
    // The list is replaced by the three read values; relativeTimeInterval {} keeps Today, and
    // xefParams is read in place, keeping taxNumber while companyName is taken.
    EXPECT_EQ(params.userIds_, (QList<int>{9, 8, 7}));
    EXPECT_EQ(params.relativeTimeInterval_.interval_, RelativeIntervals::Today);
    EXPECT_EQ(params.xefParams_.taxNumber_, "kept");
    EXPECT_EQ(params.xefParams_.companyName_, "Acme");
    // "05/03/2024", an empty date and "08:00" all end up null, while "08:00:00.000" is read as
    // 8:00.
    EXPECT_TRUE(params.startDate_.isNull());
    EXPECT_TRUE(params.endDate_.isNull());
    EXPECT_TRUE(params.startTime_.isNull());
    EXPECT_EQ(params.endTime_, QTime(8, 0));
    EXPECT_EQ(params.dayOffStatuses_,
              (QList<db::AttendanceRequestStatus>{db::AttendanceRequestStatus::Rejected, db::AttendanceRequestStatus::Approved}));
    // The statuses are written back by name, in list order.
    EXPECT_EQ(valueText(write(key, params), {"value", "dayOffStatuses"}), "[\"Rejected\",\"Approved\"]");

    // Each member checks its JSON type: a quoted int, a null bool and a number inside the name
    // list all fail.
    EXPECT_EQ(failureOf([&] { readPointer(key, doc("{\"companyId\": \"7\"}"), &params); }),
              "rapidjson internal assertion failure: data_.f.flags & kIntFlag");
    EXPECT_EQ(failureOf([&] { readPointer(key, doc("{\"includeSummary\": null}"), &params); }),
              "rapidjson internal assertion failure: IsBool()");
    EXPECT_EQ(failureOf([&] { readPointer(key, doc("{\"dayOffStatuses\": [1]}"), &params); }),
              "rapidjson internal assertion failure: IsString()");
}

TEST(WorktimeReportParams, FlagSetsReadBackEveryCombination)
{
    const std::string key = "vantor::common::WorktimeReportParamsBase";
    // Each of the four two-bit values is written and read back, with the start and end flags set
    // to complementary values (bits and 3 - bits).
    for (int bits = 0; bits < 4; ++bits) {
        WorktimeReportParamsBase params;
        params.sethrixStartData_ = SethrixData(bits);
        params.sethrixEndData_ = SethrixData(3 - bits);
        params.zardoFilesToExport_ = ZardoIncludedFiles(bits);
        const WorktimeReportParamsBase back = read<WorktimeReportParamsBase>(key, write(key, params));
        EXPECT_EQ(back.sethrixStartData_, params.sethrixStartData_) << bits;
        EXPECT_EQ(back.sethrixEndData_, params.sethrixEndData_) << bits;
        EXPECT_EQ(back.zardoFilesToExport_, params.zardoFilesToExport_) << bits;
    }
    WorktimeReportParamsBase both;
    both.zardoFilesToExport_ = ZardoIncludedFiles(3);
    // Value 3 is written as this text of flag names joined by "|".
    EXPECT_EQ(valueText(write(key, both), {"value", "zardoFilesToExport"}), "\"None|Assignments|Overtimes\"");
}

TEST(WorktimeReportParams, PendingDataSetInTheSharedPointerForm)
{
    const std::string key = "vantor::common::WorktimeReportParamsBase";
    WorktimeReportParamsBase params;
    // A data set holding one door with id 4, to write the pointer form that is not empty.
    params.pendingDataSet_ = std::make_shared<DataSet>();
    auto door = std::make_shared<db::Door>();
    door->setId(4);
    params.pendingDataSet_->addEntities(DataSet::EntitySet{door});

    const std::string text = write(key, params);
    // The written pointer carries these exact ids, and its data object has the members token,
    // entities and relations in this order.
    EXPECT_EQ(valueText(text, {"value", "pendingDataSet", "polymorphic_id"}), "1073741824");
    EXPECT_EQ(valueText(text, {"value", "pendingDataSet", "ptr_wrapper", "id"}), "2147483649");
    EXPECT_EQ(memberNames(text, {"value", "pendingDataSet", "ptr_wrapper", "data"}),
              (std::vector<std::string>{"token", "entities", "relations"}));

    // Reading back builds a new DataSet, not the written one, holding the one door.
    const WorktimeReportParamsBase back = read<WorktimeReportParamsBase>(key, text);
    ASSERT_TRUE(back.pendingDataSet_);
    EXPECT_NE(back.pendingDataSet_, params.pendingDataSet_);
    EXPECT_EQ(back.pendingDataSet_->getEntities(db::EntityType::Door).size(), 1);

    // The empty form replaces a set pointer; an id that is no unsigned number fails.
    WorktimeReportParamsBase target = params;
    // Reading the empty form into a copy whose pointer is set clears that pointer; a negative
    // polymorphic_id fails the unsigned read.
    readPointer(key, doc("{\"pendingDataSet\": {\"polymorphic_id\": 0}}"), &target);
    EXPECT_FALSE(target.pendingDataSet_);
    EXPECT_EQ(failureOf([&] { readPointer(key, doc("{\"pendingDataSet\": {\"polymorphic_id\": -1}}"), &target); }),
              "rapidjson internal assertion failure: data_.f.flags & kUintFlag");
}
