/*
 * Declares a record of 31 members, which serialize() hands to SerializableData::setupSerialization
 * with one VEXO_FIELD each, and registers it with VANTOR_REGISTER_RECORD once the namespaces
 * close. It nests other records: two QLists of ActivityInterval, an optional DailyLastEvent and a
 * WorktimeMeta, whose headers are included ahead of the struct. Every member has an in-class
 * default, so a default-constructed record holds zeros, false, empty lists, an empty optional, and
 * null Qt dates and strings.
 */
#pragma once

#include "host/core/db/DatabaseEnums.h"
#include "registry/records/ActivityInterval.h"
#include "registry/records/DailyLastEvent.h"
#include "registry/records/RecordHandlers.h"
#include "registry/records/WorktimeMeta.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <experimental/optional>

namespace vantor {
namespace common {

// One user's activity intervals for one date: the day's header figures, the
// lists of activity and allowance intervals, the day's last event, its problems
// and the outcome of the calculation.
struct ActivityIntervalsBase
{
    QString userName_;
    QDate date_;
    int profileId_ = 0;
    int shiftId_ = 0;
    // Starts as the value-0 enumerator of db::ShiftDetectionMethods, made by a cast;
    // highestSeverityProblem_ and problems_ below are defaulted the same way.
    db::ShiftDetectionMethods shiftDetection_ = db::ShiftDetectionMethods(0);
    int lastDayShiftId_ = 0;
    int nextDayShiftId_ = 0;
    // A default QDateTime is null, so arrival_, leave_ and overtimeStart_ report isValid() false
    // until they are assigned.
    QDateTime arrival_;
    QDateTime leave_;
    QString icon_;
    QString profileName_;
    QString shiftName_;
    QString shiftCode_;
    QString normalTime_;
    bool isRestDay_ = false;
    int dayTypeId_ = 0;
    int dayOffTypeId_ = 0;
    bool shouldAcceptRestDay_ = false;
    bool isAbsent_ = false;
    int worktime_ = 0;
    int attendance_ = 0;
    int arrivalLeaveDifference_ = 0;
    QDateTime overtimeStart_;
    QString warnings_;
    // Holds ActivityInterval, not ActivityIntervalBase; the derived class adds no members, so each
    // element carries exactly the base's members.
    QList<ActivityInterval> intervals_;
    QList<ActivityInterval> allowances_;
    // Empty by default; when engaged it holds a whole DailyLastEvent record with its own
    // serialization.
    std::experimental::optional<DailyLastEvent> dailyLastEvent_;
    bool isDayUnclosed_ = false;
    db::WorktimeProblemSeverities highestSeverityProblem_ = db::WorktimeProblemSeverities(0);
    db::WorktimeProblems problems_ = db::WorktimeProblems(0);
    WorktimeMeta meta_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        // Names every member once, in declaration order; a member added to the struct but not to
        // this list is never passed to setupSerialization, so each new member needs an entry here
        // too.
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, userName_),
            VEXO_FIELD(Archive, date_),
            VEXO_FIELD(Archive, profileId_),
            VEXO_FIELD(Archive, shiftId_),
            VEXO_FIELD(Archive, shiftDetection_),
            VEXO_FIELD(Archive, lastDayShiftId_),
            VEXO_FIELD(Archive, nextDayShiftId_),
            VEXO_FIELD(Archive, arrival_),
            VEXO_FIELD(Archive, leave_),
            VEXO_FIELD(Archive, icon_),
            VEXO_FIELD(Archive, profileName_),
            VEXO_FIELD(Archive, shiftName_),
            VEXO_FIELD(Archive, shiftCode_),
            VEXO_FIELD(Archive, normalTime_),
            VEXO_FIELD(Archive, isRestDay_),
            VEXO_FIELD(Archive, dayTypeId_),
            VEXO_FIELD(Archive, dayOffTypeId_),
            VEXO_FIELD(Archive, shouldAcceptRestDay_),
            VEXO_FIELD(Archive, isAbsent_),
            VEXO_FIELD(Archive, worktime_),
            VEXO_FIELD(Archive, attendance_),
            VEXO_FIELD(Archive, arrivalLeaveDifference_),
            VEXO_FIELD(Archive, overtimeStart_),
            VEXO_FIELD(Archive, warnings_),
            VEXO_FIELD(Archive, intervals_),
            VEXO_FIELD(Archive, allowances_),
            VEXO_FIELD(Archive, dailyLastEvent_),
            VEXO_FIELD(Archive, isDayUnclosed_),
            VEXO_FIELD(Archive, highestSeverityProblem_),
            VEXO_FIELD(Archive, problems_),
            VEXO_FIELD(Archive, meta_)});
    }
};

} // namespace common
} // namespace vantor

// Placed at global scope after the complete struct, outside vantor::common.
VANTOR_REGISTER_RECORD(vantor, common, ActivityIntervalsBase)
