/*
 * Builds a filled sample record for each key in its map, wrapped in a QVariant, for the format
 * tests to write, read and compare. The samples sit in a static map from fully qualified type name
 * to a lambda. sampleOf runs the lambda on each lookup, so every caller gets its own new record.
 * Small builders for nested parts (last event, meta, breaktime, intervals, detailed activities,
 * firmware, columns) are reused across samples, so embedded records carry the same values as their
 * standalone samples. carriesSecrets names the keys whose written text the tests compare without
 * printing it.
 */
#include "tests/registry/records/RecordSamples.h"

#include "host/core/entity/Entities.h"
#include "registry/records/SharedRecords.h"

#include <functional>
#include <map>

using namespace vantor::common;
namespace db = vantor::db;
namespace backend = vantor::backend;

namespace recordtest {

namespace {

// These date and time values are shared across samples. Both moments carry non-zero milliseconds,
// 10 and 5, so the samples hold sub-second parts.
const QDate kDay(2024, 3, 5);
const QDateTime kMoment(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
const QDateTime kLater(QDate(2024, 3, 5), QTime(16, 30, 0, 5));

// Used as a nested member of the aggregated and interval samples and also as the standalone
// DailyLastEvent sample, so all three write the same values.
DailyLastEvent lastEvent()
{
    DailyLastEvent e;
    e.activityCode_ = 5;
    e.activityName_ = "Work";
    e.timestamp_ = kLater;
    e.location_ = "Gate 2";
    return e;
}

// Shared in the same way as lastEvent, for the WorktimeMeta sample and the two records that embed
// it.
WorktimeMeta meta()
{
    WorktimeMeta m;
    m.successful_ = true;
    m.errorMessage_ = "none";
    m.pipelineStep_ = "aggregate";
    return m;
}

// breaktime_ depends on the id: breaktime(1) gives 31, breaktime(3) gives 33, and the standalone
// sample breaktime(2) gives 32. The map in the aggregated sample keys each record by its own id.
BreaktimeData breaktime(int id)
{
    BreaktimeData b;
    b.breaktimeId_ = id;
    b.breaktime_ = 30 + id;
    b.isPaidBreak_ = true;
    b.paidBreaktime_ = 15;
    b.unauthorizedBreaktime_ = 2;
    b.authorizedBreaktime_ = 28;
    return b;
}

// activityCodeId_ is 10 + code, so interval(1) gives 11 and interval(2) gives 12, keeping list
// elements distinct. ActivityInterval has no registry key of its own and is written only inside
// lists and as the ActivityIntervalBase sample.
ActivityInterval interval(int code)
{
    ActivityInterval i;
    i.start_ = kMoment;
    i.end_ = kLater;
    i.category_ = db::ActivityCategory::Break;
    i.customColor_ = 0xff8800;
    i.activityCode_ = code;
    i.activityCodeId_ = 10 + code;
    i.isDefaultActivityCode_ = true;
    i.originalActivityCode_ = 1;
    i.originalActivityCodeId_ = 11;
    i.invalidCode_ = 0;
    i.overtimeId_ = 3;
    i.customActivityId_ = 4;
    i.readerId_ = 5;
    i.readerName_ = "Reader";
    i.terminalId_ = 6;
    i.terminalName_ = "Terminal";
    i.isPaid_ = true;
    i.isHidden_ = true;
    i.isCustomActivity_ = true;
    i.message_ = "late";
    return i;
}

// Built like interval: activityCodeId_ is 10 + code, so detailed(1), detailed(2) and detailed(3)
// differ. DetailedActivity is reached only through the registered records that hold it.
DetailedActivity detailed(int code)
{
    DetailedActivity a;
    a.timestamp_ = kMoment;
    a.activityCode_ = code;
    a.activityCodeId_ = 10 + code;
    a.isDefaultActivityCode_ = true;
    a.originalActivityCode_ = 1;
    a.originalActivityCodeId_ = 11;
    a.activityCategory_ = db::ActivityCategory::Travel;
    a.activityColor_ = 255;
    a.readerName_ = "Reader";
    a.readerId_ = 5;
    a.terminalName_ = "Terminal";
    a.terminalId_ = 6;
    a.overtimeId_ = 3;
    a.activityMessage_ = "ok";
    a.customActivityId_ = 4;
    a.isHidden_ = true;
    a.invalidCode_ = 9;
    a.isPaid_ = true;
    return a;
}

// Each call builds the same eight-byte payload and only the version differs, which lets the bundle
// sample tell its two firmwares apart.
TerminalFirmware firmware(char const* version)
{
    TerminalFirmware f;
    // The length is given explicitly as 8, and length_ repeats that count so the two members
    // agree.
    f.data_ = QByteArray("\x01\x02\x03image", 8);
    f.length_ = 8;
    f.version_ = version;
    f.deleteData_ = false;
    return f;
}

// Every column shares the level and the number 7 and differs only by type. Each has a custom
// header, so that member is written too.
ReportColumn column(ReportColumnTypes type)
{
    ReportColumn c(type, ReportLevel::Attendance, 7);
    c.customHeader_ = "Header";
    return c;
}

// QVariant::fromValue needs the record to be a declared metatype. The variant's typeName is what
// the format tests compare with the registry key.
template <typename T>
QVariant variantOf(T const& record)
{
    return QVariant::fromValue(record);
}

// The map is a function-local static, built once on first use, and its lambdas run on every
// lookup. Keys must match the member tables' keys exactly, since a key with no entry yields an
// invalid variant and fails the filled-record test.
const std::map<std::string, std::function<QVariant()>>& samples()
{
    static const std::map<std::string, std::function<QVariant()>> table = {
        {"vantor::common::FileResultBase",
         [] {
             FileResultBase r;
             r.name_ = "report.pdf";
             r.language_ = "hu";
             r.data_ = QByteArray("abc");
             // The meta data map holds an integer and a string, so values of two types are written
             // inside the record.
             r.metaData_.insert("pages", 3);
             r.metaData_.insert("author", QString("Anna"));
             return variantOf(r);
         }},
        {"vantor::common::LoadedPlugin",
         [] {
             LoadedPlugin r;
             r.id_ = "selvaran";
             r.name_ = "Selvaran";
             r.version_ = "1.2.3";
             r.buildNumber_ = "456";
             r.description_ = "This plugin sends movement events to HFEs.";
             r.tranContext_ = "SelvaranPlugin";
             return variantOf(r);
         }},
        {"vantor::common::SelvaranImportResult",
         [] {
             SelvaranImportResult r;
             // status_ uses a non-default enumerator and the three counters differ, so each member
             // can be identified in the text.
             r.status_ = SelvaranImportStatus::ParseError;
             r.created_ = 1;
             r.updated_ = 2;
             r.removed_ = 3;
             return variantOf(r);
         }},
        {"vantor::common::ReportColumnBase",
         [] {
             // Built through column() so it matches the columns nested in the export and report
             // samples.
             ReportColumnBase r = column(ReportColumnTypes::Date);
             return variantOf(r);
         }},
        {"vantor::common::RelativeIntervalBase",
         [] {
             RelativeIntervalBase r;
             r.interval_ = RelativeIntervals::Today;
             return variantOf(r);
         }},
        {"vantor::common::XEFExportParams",
         [] {
             XEFExportParams r;
             r.companyName_ = "Acme";
             r.taxNumber_ = "12345678-1-42";
             r.activityCodeId_ = 4;
             // Two columns of different types give the nested list more than one distinct element.
             r.columns_ << column(ReportColumnTypes::Date) << column(ReportColumnTypes::UserData);
             return variantOf(r);
         }},
        {"vantor::common::WorktimeReportParamsBase",
         [] {
             // Sets nearly every member of the report parameters, including nested columns, a data
             // set, a relative interval and nested export parameters.
             WorktimeReportParamsBase r;
             r.reportType_ = ReportTypes::PinvaraBer2;
             r.skipCacheUpdate_ = true;
             r.companyId_ = 1;
             r.userIds_ << 63 << 64;
             r.departmentIds_ << 5;
             r.reportColumns_ << column(ReportColumnTypes::Date) << column(ReportColumnTypes::Username);
             r.startDate_ = QDate(2024, 3, 1);
             // The start time has 1 millisecond and the end time 999, the smallest and largest
             // non-zero millisecond values.
             r.startTime_ = QTime(8, 0, 0, 1);
             r.endDate_ = QDate(2024, 3, 31);
             r.endTime_ = QTime(23, 59, 59, 999);
             r.requiredReportLevel_ = ReportLevel::Accepted;
             // The data set is created with make_shared and then given a token and one Door entity
             // with id 4, so the written text includes a nested set with an entity in it.
             r.pendingDataSet_ = std::make_shared<DataSet>();
             r.pendingDataSet_->setToken(QUuid("{c0ffee00-0000-0000-0000-000000000002}"));
             auto door = std::make_shared<db::Door>();
             door->setId(4);
             r.pendingDataSet_->addEntities(DataSet::EntitySet{door});
             // RelativeInterval has no registry key of its own and is reached here and through
             // RelativeIntervalBase.
             r.relativeTimeInterval_ = RelativeInterval(RelativeIntervals::Yesterday);
             r.includeSummary_ = true;
             r.ignoreUnclosedDayRestrictions_ = true;
             // Several enum members here are set by converting integers rather than by named
             // enumerators.
             r.documentCount_ = ReportDocumentCount(1);
             r.debugLevel_ = ReportDebugLevel(1);
             r.pipelineDebugLevel_ = ReportDebugLevel(2);
             r.validationLevel_ = ReportDebugLevel(1);
             r.ruvanHandling_ = RuvanBerWorktimeHandling(1);
             r.ruvanQuotationMarks_ = true;
             r.ruvanGenerateFutureData_ = true;
             r.sethrixStartLevel_ = ReportLevel::Raw;
             r.sethrixEndLevel_ = ReportLevel::Attendance;
             r.sethrixStartData_ = SethrixData::ArrivalLeave;
             r.sethrixEndData_ = SethrixData(3);
             r.dayOffTypeIds_ << 2 << 3;
             r.dayOffStatuses_ << db::AttendanceRequestStatus::Approved << db::AttendanceRequestStatus::Withdrawn;
             r.dayOffSummaryUniteLines_ = true;
             r.periodId_ = 4;
             r.profileId_ = 5;
             r.violationFilter_ << 6;
             // Each of the calendar column lists holds one column of a different type.
             r.calendarCellColumns_ << column(ReportColumnTypes::UserData);
             r.calendarDetailColumns_ << column(ReportColumnTypes::Date);
             r.tovuDeleteEvents_ = true;
             r.tovuSimplified_ = true;
             r.userIdentifier_ = ReportUserIdentifier(1);
             r.zardoDaysOffOnly_ = true;
             r.zardoFilesToExport_ = ZardoIncludedFiles(3);
             r.isSinglePage_ = true;
             r.useSpecialHolidayNotation_ = true;
             // XEFExportParams is also a registered record on its own. Here it is nested with a
             // single column.
             r.xefParams_.companyName_ = "Acme";
             r.xefParams_.columns_ << column(ReportColumnTypes::Date);
             return variantOf(r);
         }},
        {"vantor::common::AggregatedWorktimeBase",
         [] {
             AggregatedWorktimeBase r;
             r.userName_ = "anna";
             r.date_ = kDay;
             r.arrival_ = kMoment;
             r.leave_ = kLater;
             r.firstActivity_ = kMoment;
             r.lastActivity_ = kLater;
             r.attendance_ = 1;
             r.arrivalLeaveDifference_ = 2;
             r.profileId_ = 3;
             r.shiftId_ = 4;
             // shiftDetection_ uses ByArrival here and ByTimeline in the intervals sample, so the
             // two samples cover different enumerators.
             r.shiftDetection_ = db::ShiftDetectionMethods::ByArrival;
             r.lastDayShiftId_ = 5;
             r.nextDayShiftId_ = 6;
             r.profileName_ = "Office";
             r.shiftName_ = "Day";
             r.shiftCode_ = "D";
             r.normalTime_ = "08:00";
             r.worktime_ = 480;
             r.restoreWorktime_ = 7;
             r.overtime_ = 8;
             r.breaktime_ = 30;
             r.fixBreaktime_ = 9;
             r.paidBreaktime_ = 10;
             r.otherBreaktimes_ = 11;
             r.lateArrival_ = 12;
             r.earlyLeave_ = 13;
             r.unaccountedActivities_ = 14;
             r.unaccountedOvertime_ = 15;
             r.unauthorizedBreaktime_ = 16;
             r.paidUnauthorizedBreaktime_ = 17;
             r.mandatoryViolation_ = 18;
             r.overtimeViolation_ = 19;
             r.notEnoughWork_ = 20;
             r.overtimeStart_ = kLater;
             // Each of these integer maps has two entries, so more than one pair is written.
             r.overtimeByType_ = {{2, 30}, {10, 45}};
             r.restoreOvertimeByType_ = {{1, 1}};
             // allowanceByType_ includes a negative key, -3.
             r.allowanceByType_ = {{-3, 2}};
             // The map values are nested records, each keyed by the same id it carries.
             r.breaktimeByType_ = {{1, breaktime(1)}, {3, breaktime(3)}};
             r.activityByType_ = {{4, 4}};
             r.isAbsent_ = true;
             r.isRestDay_ = true;
             r.dayTypeId_ = 21;
             r.dayOffTypeId_ = 22;
             r.restTime_ = 23;
             r.dayOffTime_ = 24;
             r.shouldAcceptRestDay_ = true;
             r.warnings_ = "w";
             r.balance_ = 0;
             r.balanceDelta_ = 25;
             r.allocatedTime_ = 26;
             r.performedTime_ = 27;
             // remainingTime_ is negative, so a signed value goes through the writer and reader.
             r.remainingTime_ = -28;
             r.rollingUnaccountedTime_ = 29;
             r.totalWorktimeInInterval_ = 30;
             r.totalUnaccountedInInterval_ = 31;
             r.balanceDeltaInInterval_ = 32;
             r.expectedWork_ = 33;
             r.highestSeverityProblem_ = db::WorktimeProblemSeverities::Error;
             r.problems_ = db::WorktimeProblems::Overlap;
             r.icon_ = "clock";
             r.periodicControlIntervalStart_ = QDate(2024, 3, 1);
             r.periodicControlIntervalEnd_ = QDate(2024, 3, 31);
             r.correctionRestoreMap_ = {{5, 6}};
             // These hold the same values as the standalone DailyLastEvent and WorktimeMeta
             // samples.
             r.dailyLastEvent_ = lastEvent();
             r.isDayUnclosed_ = true;
             r.meta_ = meta();
             r.timeSpentOutside_ = 34;
             r.activityCountByType_ = {{7, 8}};
             // balanceStatus_ is VerificationFailed here and Error in the balance sample.
             r.balanceStatus_ = BalanceStatus::VerificationFailed;
             r.userId_ = 35;
             r.duloraWorktimeByLines_ = {{1, 2}};
             r.duloraWorktimeByCostCenters_ = {{3, 4}};
             r.duloraWage_ = {{5, 6}};
             r.violationInfo_ = "none";
             r.xTornWorktimeByProjectIds_ = {{7, 8}};
             return variantOf(r);
         }},
        {"vantor::common::DailyLastEvent", [] { return variantOf(lastEvent()); }},
        {"vantor::common::WorktimeMeta", [] { return variantOf(meta()); }},
        {"vantor::common::BreaktimeData", [] { return variantOf(breaktime(2)); }},
        {"vantor::common::ActivityIntervalsBase",
         [] {
             ActivityIntervalsBase r;
             r.userName_ = "anna";
             r.date_ = kDay;
             r.profileId_ = 1;
             r.shiftId_ = 2;
             r.shiftDetection_ = db::ShiftDetectionMethods::ByTimeline;
             r.lastDayShiftId_ = 3;
             r.nextDayShiftId_ = 4;
             r.arrival_ = kMoment;
             r.leave_ = kLater;
             r.icon_ = "clock";
             r.profileName_ = "Office";
             r.shiftName_ = "Day";
             r.shiftCode_ = "D";
             r.normalTime_ = "08:00";
             r.isRestDay_ = true;
             r.dayTypeId_ = 5;
             r.dayOffTypeId_ = 6;
             r.shouldAcceptRestDay_ = true;
             r.isAbsent_ = true;
             r.worktime_ = 480;
             r.attendance_ = 7;
             r.arrivalLeaveDifference_ = 8;
             r.overtimeStart_ = kLater;
             r.warnings_ = "w";
             // Two intervals go in one list and one in the other, built with different codes so
             // the elements differ.
             r.intervals_ << interval(1) << interval(2);
             r.allowances_ << interval(3);
             r.dailyLastEvent_ = lastEvent();
             r.isDayUnclosed_ = true;
             r.highestSeverityProblem_ = db::WorktimeProblemSeverities::Warning;
             r.problems_ = db::WorktimeProblems::MissingLeave;
             r.meta_ = meta();
             return variantOf(r);
         }},
        {"vantor::common::ActivityIntervalBase",
         [] {
             // Uses interval(1), the same record as the first element of the intervals list in the
             // previous sample.
             ActivityIntervalBase r = interval(1);
             return variantOf(r);
         }},
        {"vantor::common::BalanceDataBase",
         [] {
             BalanceDataBase r;
             r.balance_ = 1;
             r.allocatedTime_ = 2;
             r.performedTime_ = 3;
             r.remainingTime_ = 4;
             r.startingBalance_ = 5;
             r.rollOverBalance_ = 6;
             r.startingUnaccountedTime_ = 7;
             r.rollingUnaccountedTime_ = 8;
             r.rollOverUnaccountedTime_ = 9;
             r.totalWorktimeInInterval_ = 10;
             r.totalUnaccountedTimeInInterval_ = 11;
             r.balanceDeltaInInterval_ = 12;
             r.periodStart_ = QDate(2024, 3, 1);
             r.periodEnd_ = QDate(2024, 3, 31);
             r.balanceStatus_ = BalanceStatus::Error;
             r.overtime_ = 0;
             r.overtimeByType_ = {{2, 45}, {10, 30}};
             r.restoreOvertimeByType_ = {{1, 1}};
             return variantOf(r);
         }},
        {"vantor::common::PendingActivityIntervalBase",
         [] {
             PendingActivityIntervalBase r;
             // The three pending-edit samples all use the New edit type.
             r.editType_ = PendingEditType::New;
             r.date_ = kDay;
             r.start_ = kMoment;
             r.end_ = kLater;
             r.kind_ = db::CustomActivityKind::Duty;
             r.activityCodeId_ = 1;
             r.overtimeTypeId_ = 2;
             r.category_ = db::ActivityCategory::Absence;
             r.lastModified = kLater;
             r.customActivityId_ = 3;
             r.deletedId_ = 4;
             return variantOf(r);
         }},
        {"vantor::common::PendingCalendarEntryBase",
         [] {
             PendingCalendarEntryBase r;
             r.editType_ = PendingEditType::New;
             r.entryType_ = db::EntityType::User;
             r.date_ = kDay;
             r.userId_ = 1;
             r.shiftId_ = 2;
             r.dayOffId_ = 3;
             r.entryId_ = 4;
             r.deletedId_ = 5;
             return variantOf(r);
         }},
        {"vantor::common::PendingCorrectionBase",
         [] {
             PendingCorrectionBase r;
             r.editType_ = PendingEditType::New;
             r.date_ = kDay;
             r.kind_ = db::WorktimeCorrectionKind::Replace;
             r.correctionValue_ = -30;
             r.lastModified = kLater;
             r.overimeTypeId_ = 1;
             r.activityCodeId_ = 2;
             r.correctionId_ = 3;
             r.deletedId_ = 4;
             return variantOf(r);
         }},
        {"vantor::common::DetailedActivityBase",
         [] {
             DetailedActivityBase r = detailed(1);
             return variantOf(r);
         }},
        {"vantor::common::DetailedActivitiesBase",
         [] {
             DetailedActivitiesBase r;
             // Codes 1 and 2 go in the visible list and 3 in the hidden one, so no two elements
             // are equal.
             r.activities_ << detailed(1) << detailed(2);
             r.hiddenActivities_ << detailed(3);
             return variantOf(r);
         }},
        {"vantor::common::ImportErrorErrors",
         [] {
             ImportErrorErrors r;
             r.row_ = 12;
             r.column_ = 3;
             r.code_ = ImportExportErrorCodes::Unknown;
             r.InvalidValue_ = "31/02/2024";
             return variantOf(r);
         }},
        {"vantor::common::XlsxExportTheme",
         [] {
             XlsxExportTheme r;
             r.productName_ = "Vantor";
             r.backgroundColor_ = "#ffffff";
             r.publisher_ = "Acme";
             return variantOf(r);
         }},
        {"vantor::common::AutomatedReportTask",
         [] {
             AutomatedReportTask r;
             r.id_ = "{c0ffee00-0000-0000-0000-000000000001}";
             r.reportName_ = "Monthly";
             return variantOf(r);
         }},
        {"vantor::common::SMTPConnection",
         [] {
             SMTPConnection r;
             r.host_ = "smtp.example.test";
             r.port_ = 587;
             r.encryptionType_ = SMTPEncryptionType::TLS;
             r.sslTolerance_ = SMTPSSLTolerance::AllowSelfSigned;
             r.username_ = "mailer";
             // This key is listed in carriesSecrets, so the format tests compare its texts without
             // printing them.
             r.password_ = "not-a-real-secret";
             r.senderAddress_ = "noreply@example.test";
             r.senderName_ = "Vantor";
             return variantOf(r);
         }},
        {"vantor::common::LPRResult",
         [] {
             LPRResult r;
             r.lprId_ = 1;
             r.lprChannel_ = 2;
             r.licensePlate_ = "ABC-123";
             r.filename_ = "plate.jpg";
             r.timestamp_ = kMoment;
             r.sequence_ = 65535;
             // One picture file has two bytes given with an explicit length and the other an empty
             // array, so both a filled and an empty byte array are written.
             r.pictureFiles_.insert("b.jpg", QByteArray("\xff\xd8", 2));
             r.pictureFiles_.insert("a.jpg", QByteArray(""));
             return variantOf(r);
         }},
        {"vantor::common::TerminalFirmwareInfo",
         [] {
             TerminalFirmwareInfo r;
             r.terminalType_ = db::WorktimeTerminalTerminalType::Kiosk;
             r.majorHwVer_ = 2;
             r.version_ = "2.1";
             // The resource map is keyed by enum values and has two entries.
             r.resourceFiles_.insert(TerminalFirmwareTarget::Extension, "ext.bin");
             r.resourceFiles_.insert(TerminalFirmwareTarget::Application, "app.bin");
             r.capabilities_ << "nfc";
             return variantOf(r);
         }},
        {"vantor::common::TerminalFirmware", [] { return variantOf(firmware("1.0")); }},
        {"vantor::common::TerminalFirmwareCatalog",
         [] {
             TerminalFirmwareCatalog r;
             r.version_ = "3.0";
             // Two checksums for the terminal and one for the extension give lists of different
             // lengths.
             r.terminalChecksumList_ << "aa" << "bb";
             r.terminalLength_ = 1024;
             r.extensionChecksumList_ << "cc";
             r.extensionLength_ = 512;
             return variantOf(r);
         }},
        {"vantor::common::TerminalFirmwareBundle",
         [] {
             TerminalFirmwareBundle r;
             r.application_ = firmware("1.0");
             r.extension_ = firmware("1.1");
             // deleteData_ is true for the extension only and the versions differ, so the two
             // nested firmwares write different values.
             r.extension_.deleteData_ = true;
             return variantOf(r);
         }},
        {"vantor::common::TerminalFirmwareSlice",
         [] {
             TerminalFirmwareSlice r;
             r.sliceIndex_ = 3;
             r.sliceData_ = QByteArray("slice");
             return variantOf(r);
         }},
        {"vantor::common::FirmwareInfo",
         [] {
             FirmwareInfo r;
             r.acuType_ = db::ACUAcuType::Turnstile;
             r.majorHwVer_ = 4;
             r.version_ = "4.2";
             r.resourceFiles_.insert(FirmwareTarget::CoCPU, "co.bin");
             r.resourceFiles_.insert(FirmwareTarget::MainCPU, "main.bin");
             r.capabilities_ << "relay";
             return variantOf(r);
         }},
        {"vantor::common::ACUUploadStatus",
         [] {
             ACUUploadStatus r;
             r.message_ = "done";
             r.isEnded_ = true;
             r.hasFailure_ = true;
             // Two warnings give the string list more than one element.
             r.warnings_ << "slow" << "retry";
             return variantOf(r);
         }},
        {"vantor::common::TerminalHeartbeatResponse",
         [] {
             TerminalHeartbeatResponse r;
             r.getStatus_ = true;
             r.getLog_ = true;
             r.updateFirmware_ = true;
             r.rebootDevice_ = true;
             r.resetDatabase_ = true;
             r.systemPasswordChanged_ = true;
             r.resetAndUpload_ = true;
             r.lastEvent_ = 4294967295u;
             r.lastEventMetaData_ = 7;
             r.date_ = kMoment;
             return variantOf(r);
         }},
        {"vantor::common::TerminalInitializationData",
         [] {
             TerminalInitializationData r;
             // This is the second key listed in carriesSecrets, so its hash and token are not
             // printed when texts differ.
             r.passwordHash_ = "not-a-real-hash";
             r.time_ = kMoment;
             r.authToken_ = "not-a-real-token";
             return variantOf(r);
         }},
        {"vantor::common::InitialClientData",
         [] {
             InitialClientData r;
             // The text holds double quotes, single quotes and newlines, which must be escaped in
             // the written JSON and restored on reading.
             r.latestSchemaXml_ = "<schema version=\"2\">\n  <table name='user'/>\n</schema>";
             return variantOf(r);
         }},
        {"vantor::common::FingerprintData",
         [] {
             FingerprintData r;
             r.result_ = FingerprintResult::Success;
             // The length 7 is required. The data starts with a zero byte, and without a length
             // the const char* constructor would stop there and give an empty array.
             r.data_ = QByteArray("\x00\x10print", 7);
             r.userId_ = 63;
             r.fingerNum_ = 2;
             return variantOf(r);
         }},
        {"vantor::common::FingerprintDto",
         [] {
             FingerprintDto r;
             r.id_ = 1;
             r.userId_ = 63;
             // A negative number is written and read back like any other integer.
             r.number_ = -1;
             r.fingerIndex_ = 9;
             r.data_ = "cHJpbnQ=";
             return variantOf(r);
         }},
        {"vantor::common::CompanyAndRelatedAdminGroup",
         [] {
             CompanyAndRelatedAdminGroup r;
             r.companyId_ = 1;
             r.companyName_ = "Acme";
             r.adminGroupId_ = 2;
             r.adminGroupName_ = "Admins";
             return variantOf(r);
         }},
        {"vantor::common::LoadedPluginCheck",
         [] {
             LoadedPluginCheck r;
             r.id_ = "selvaran";
             r.displayName_ = "Selvaran";
             r.isServerSideOnly_ = true;
             return variantOf(r);
         }},
        {"vantor::common::LoginProvider",
         [] {
             LoginProvider r;
             r.key_ = "ldap";
             r.supportsAdmins_ = true;
             r.supportsUsers_ = true;
             r.needsUserNameInput_ = true;
             r.needsPasswordInput_ = false;
             r.data_ = "{}";
             return variantOf(r);
         }},
        {"vantor::backend::SelvaranWorkerPid",
         [] {
             backend::SelvaranWorkerPid r;
             r.pidValue_ = "123";
             r.workerOnConstructionId_ = 45;
             return variantOf(r);
         }},
        {"vantor::backend::SelvaranSelfCheck",
         [] {
             backend::SelvaranSelfCheck r;
             r.selfCheckId_ = "1700000000";
             return variantOf(r);
         }},
        {"vantor::backend::SelvaranCardRead",
         [] {
             backend::SelvaranCardRead r;
             r.dateTime_ = "2024-03-05T07:08:09Z";
             r.directionId_ = 2;
             r.gateSerialNumber_ = "G-1";
             r.pidValue_ = "63";
             return variantOf(r);
         }},
        {"vantor::backend::SelvaranMovement",
         [] {
             backend::SelvaranMovement r;
             r.dateTime_ = "2024-03-05T07:08:09Z";
             r.gateSerialNumber_ = "G-1";
             r.directionId_ = 1;
             return variantOf(r);
         }},
        {"vantor::backend::SelvaranVisitor",
         [] {
             backend::SelvaranVisitor r;
             r.givenName_ = "Anna";
             r.identificationTypeId_ = 1;
             r.identityCardNumber_ = "123456AB";
             r.pidValue_ = "64";
             r.reasonOfEntryTypeId_ = 3;
             r.surname_ = "Kovacs";
             return variantOf(r);
         }},
        {"vantor::backend::SelvaranWorkerData",
         [] {
             backend::SelvaranWorkerData r;
             r.taxId_ = "8123456789";
             r.surname_ = "Nagy";
             r.givenName_ = "Bela";
             r.workerOnConstructionId_ = 7;
             r.employerTaxId_ = "12345678";
             r.hfeSerialNumber_ = "HFE-1";
             return variantOf(r);
         }},
    };
    // Returns a reference to the static map, which lives until the program exits.
    return table;
}

} // namespace

// Looks the key up once. An unknown key gives an invalid QVariant, which the filled-record test
// reports as having no sample, and a known key runs its lambda to build a fresh record.
QVariant sampleOf(const std::string& key)
{
    const auto it = samples().find(key);
    return it == samples().end() ? QVariant() : it->second();
}

// Only these two keys count as holding secrets. A sample with credentials under any other key has
// its text printed when a comparison fails.
bool carriesSecrets(const std::string& key)
{
    return key == "vantor::common::SMTPConnection" || key == "vantor::common::TerminalInitializationData";
}

} // namespace recordtest
