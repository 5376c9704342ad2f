/*
 * Plain data with in-class defaults: a default-built record names no report kind, no company and
 * no period. Its only behaviour is the serialize template, which hands every member to the shared
 * serialization setup in declaration order.
 */
#pragma once

#include "host/core/db/DatabaseEnums.h"
#include "registry/records/RelativeInterval.h"
#include "registry/records/ReportColumn.h"
#include "host/core/services/DataSet.h"
#include "registry/enums/ReportDebugLevel.h"
#include "registry/enums/ReportDocumentCount.h"
#include "registry/enums/ReportLevel.h"
#include "registry/enums/ReportTypes.h"
#include "registry/enums/ReportUserIdentifier.h"
#include "registry/enums/RuvanBerWorktimeHandling.h"
#include "registry/enums/SethrixData.h"
#include "registry/enums/ZardoIncludedFiles.h"
#include "registry/records/RecordHandlers.h"
#include "registry/records/XEFExportParams.h"

#include <QDate>
#include <QList>
#include <QTime>

#include <memory>

namespace vantor {
namespace common {

// The parameters of one run of a worktime report or export: the kind, the
// company, users and departments, the columns, the period (absolute dates and
// times or a relative interval), levels and options, a pending change set, and
// the options of single export kinds grouped by the export's name.
//
// "pendingDataSet" travels in cereal's polymorphic shared-pointer form, with the
// change set's own JSON as its data; an empty pointer is {"polymorphic_id": 0}.
// Copies share the pending change set.
struct WorktimeReportParamsBase
{
    // Defaults to None, so a record whose kind was never set carries no report kind.
    ReportTypes reportType_ = ReportTypes::None;
    bool skipCacheUpdate_ = false;
    int companyId_ = 0;
    QList<int> userIds_;
    QList<int> departmentIds_;
    QList<ReportColumn> reportColumns_;
    // Default-constructed QDate and QTime values are null, so an unset absolute bound stays apart
    // from any real date or time.
    QDate startDate_;
    QTime startTime_;
    QDate endDate_;
    QTime endTime_;
    ReportLevel requiredReportLevel_ = ReportLevel::None;
    // Starts null; nothing in this record dereferences it, so a record without a change set is a
    // valid state.
    std::shared_ptr<DataSet> pendingDataSet_;
    RelativeInterval relativeTimeInterval_;
    bool includeSummary_ = false;
    bool ignoreUnclosedDayRestrictions_ = false;
    // Multiple, not a None value, is the default, like the Assignment and UserID defaults further
    // down.
    ReportDocumentCount documentCount_ = ReportDocumentCount::Multiple;
    // Three separate levels of the same enum type, all None by default, so each can be set without
    // the others.
    ReportDebugLevel debugLevel_ = ReportDebugLevel::None;
    ReportDebugLevel pipelineDebugLevel_ = ReportDebugLevel::None;
    ReportDebugLevel validationLevel_ = ReportDebugLevel::None;
    RuvanBerWorktimeHandling ruvanHandling_ = RuvanBerWorktimeHandling::Assignment;
    bool ruvanQuotationMarks_ = false;
    bool ruvanGenerateFutureData_ = false;
    // Start and end each get their own level and data choice; both levels default to None and both
    // data choices to Normal.
    ReportLevel sethrixStartLevel_ = ReportLevel::None;
    ReportLevel sethrixEndLevel_ = ReportLevel::None;
    SethrixData sethrixStartData_ = SethrixData::Normal;
    SethrixData sethrixEndData_ = SethrixData::Normal;
    QList<int> dayOffTypeIds_;
    // Holds the database enumeration type directly rather than a registry enum.
    QList<db::AttendanceRequestStatus> dayOffStatuses_;
    bool dayOffSummaryUniteLines_ = false;
    int periodId_ = 0;
    int profileId_ = 0;
    QList<int> violationFilter_;
    // Two column lists for the calendar, separate from reportColumns_ and from each other.
    QList<ReportColumn> calendarCellColumns_;
    QList<ReportColumn> calendarDetailColumns_;
    bool tovuDeleteEvents_ = false;
    bool tovuSimplified_ = false;
    ReportUserIdentifier userIdentifier_ = ReportUserIdentifier::UserID;
    bool zardoDaysOffOnly_ = false;
    ZardoIncludedFiles zardoFilesToExport_ = ZardoIncludedFiles::None;
    bool isSinglePage_ = false;
    bool useSpecialHolidayNotation_ = false;
    // A nested record with its own member list; a default-built one has empty texts, a zero
    // activity code id and no columns.
    XEFExportParams xefParams_;

    // One member template serves whatever archive it is instantiated with, so reading and writing
    // share the same list.
    template <class Archive>
    void serialize(Archive& archive)
    {
        // The list names all 42 members in declaration order; a member added above but left out
        // here is neither written nor read.
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, reportType_),
            VEXO_FIELD(Archive, skipCacheUpdate_),
            VEXO_FIELD(Archive, companyId_),
            VEXO_FIELD(Archive, userIds_),
            VEXO_FIELD(Archive, departmentIds_),
            VEXO_FIELD(Archive, reportColumns_),
            VEXO_FIELD(Archive, startDate_),
            VEXO_FIELD(Archive, startTime_),
            VEXO_FIELD(Archive, endDate_),
            VEXO_FIELD(Archive, endTime_),
            VEXO_FIELD(Archive, requiredReportLevel_),
            VEXO_FIELD(Archive, pendingDataSet_),
            VEXO_FIELD(Archive, relativeTimeInterval_),
            VEXO_FIELD(Archive, includeSummary_),
            VEXO_FIELD(Archive, ignoreUnclosedDayRestrictions_),
            VEXO_FIELD(Archive, documentCount_),
            VEXO_FIELD(Archive, debugLevel_),
            VEXO_FIELD(Archive, pipelineDebugLevel_),
            VEXO_FIELD(Archive, validationLevel_),
            VEXO_FIELD(Archive, ruvanHandling_),
            VEXO_FIELD(Archive, ruvanQuotationMarks_),
            VEXO_FIELD(Archive, ruvanGenerateFutureData_),
            VEXO_FIELD(Archive, sethrixStartLevel_),
            VEXO_FIELD(Archive, sethrixEndLevel_),
            VEXO_FIELD(Archive, sethrixStartData_),
            VEXO_FIELD(Archive, sethrixEndData_),
            VEXO_FIELD(Archive, dayOffTypeIds_),
            VEXO_FIELD(Archive, dayOffStatuses_),
            VEXO_FIELD(Archive, dayOffSummaryUniteLines_),
            VEXO_FIELD(Archive, periodId_),
            VEXO_FIELD(Archive, profileId_),
            VEXO_FIELD(Archive, violationFilter_),
            VEXO_FIELD(Archive, calendarCellColumns_),
            VEXO_FIELD(Archive, calendarDetailColumns_),
            VEXO_FIELD(Archive, tovuDeleteEvents_),
            VEXO_FIELD(Archive, tovuSimplified_),
            VEXO_FIELD(Archive, userIdentifier_),
            VEXO_FIELD(Archive, zardoDaysOffOnly_),
            VEXO_FIELD(Archive, zardoFilesToExport_),
            VEXO_FIELD(Archive, isSinglePage_),
            VEXO_FIELD(Archive, useSpecialHolidayNotation_),
            VEXO_FIELD(Archive, xefParams_)});
    }
};

} // namespace common
} // namespace vantor

// Registration runs at namespace scope after the namespaces close, so it takes the namespace parts
// and the type name as separate arguments.
VANTOR_REGISTER_RECORD(vantor, common, WorktimeReportParamsBase)
