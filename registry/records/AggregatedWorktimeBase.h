/*
 * Declares a record of 75 members, which serialize() passes in declaration order to
 * SerializableData::setupSerialization, and registers it with VANTOR_REGISTER_RECORD after the
 * namespaces close. Besides plain ints, bools, strings and Qt dates, it nests records:
 * BreaktimeData as map values, an optional DailyLastEvent and a WorktimeMeta, plus the shared
 * enumeration BalanceStatus. The per-kind breakdowns are QMaps keyed by int, and most balance
 * figures are optional ints. Every default is set in the class, so the struct needs no
 * constructor.
 */
#pragma once

#include "host/core/db/DatabaseEnums.h"
#include "registry/enums/BalanceStatus.h"
#include "registry/records/BreaktimeData.h"
#include "registry/records/DailyLastEvent.h"
#include "registry/records/RecordHandlers.h"
#include "registry/records/WorktimeMeta.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <experimental/optional>

namespace vantor {
namespace common {

// One user's aggregated worktime figures for one date: arrival and leave, the
// profile and shift that applied, worktime, overtime, break and violation
// figures, per-kind breakdowns (flat maps keyed by the kind's id), the balance
// figures of the balance period (each optional), the day's problems and last
// event, and the outcome of the calculation.
struct AggregatedWorktimeBase
{
    QString userName_;
    QDate date_;
    // Default-constructed QDateTime values are null, so these four stay invalid (isValid() false)
    // until assigned.
    QDateTime arrival_;
    QDateTime leave_;
    QDateTime firstActivity_;
    QDateTime lastActivity_;
    int attendance_ = 0;
    int arrivalLeaveDifference_ = 0;
    int profileId_ = 0;
    int shiftId_ = 0;
    // Defaults to the value-0 enumerator of the db enumeration by a cast, as
    // highestSeverityProblem_ and problems_ do further down.
    db::ShiftDetectionMethods shiftDetection_ = db::ShiftDetectionMethods(0);
    int lastDayShiftId_ = 0;
    int nextDayShiftId_ = 0;
    QString profileName_;
    QString shiftName_;
    QString shiftCode_;
    QString normalTime_;
    int worktime_ = 0;
    int restoreWorktime_ = 0;
    int overtime_ = 0;
    int breaktime_ = 0;
    int fixBreaktime_ = 0;
    int paidBreaktime_ = 0;
    int otherBreaktimes_ = 0;
    int lateArrival_ = 0;
    int earlyLeave_ = 0;
    int unaccountedActivities_ = 0;
    int unaccountedOvertime_ = 0;
    int unauthorizedBreaktime_ = 0;
    int paidUnauthorizedBreaktime_ = 0;
    int mandatoryViolation_ = 0;
    int overtimeViolation_ = 0;
    int notEnoughWork_ = 0;
    QDateTime overtimeStart_;
    // QMap keeps its keys in ascending order, so each of these breakdowns iterates sorted by id
    // whatever the insertion order; an absent key is not the same as a key mapped to 0.
    QMap<int, int> overtimeByType_;
    QMap<int, int> restoreOvertimeByType_;
    QMap<int, int> allowanceByType_;
    // The only map whose values are whole records; each BreaktimeData goes through its own
    // serialization, which is why BreaktimeData.h is included.
    QMap<int, BreaktimeData> breaktimeByType_;
    QMap<int, int> activityByType_;
    bool isAbsent_ = false;
    bool isRestDay_ = false;
    int dayTypeId_ = 0;
    int dayOffTypeId_ = 0;
    int restTime_ = 0;
    int dayOffTime_ = 0;
    bool shouldAcceptRestDay_ = false;
    QString warnings_;
    // Empty by default, unlike the plain ints around it: an empty optional tells "no figure" apart
    // from a figure of 0, and the same holds for the seven optionals below.
    std::experimental::optional<int> balance_;
    // A plain int among the optionals, so it always holds a number, 0 until set.
    int balanceDelta_ = 0;
    std::experimental::optional<int> allocatedTime_;
    std::experimental::optional<int> performedTime_;
    std::experimental::optional<int> remainingTime_;
    std::experimental::optional<int> rollingUnaccountedTime_;
    std::experimental::optional<int> totalWorktimeInInterval_;
    std::experimental::optional<int> totalUnaccountedInInterval_;
    std::experimental::optional<int> balanceDeltaInInterval_;
    int expectedWork_ = 0;
    db::WorktimeProblemSeverities highestSeverityProblem_ = db::WorktimeProblemSeverities(0);
    db::WorktimeProblems problems_ = db::WorktimeProblems(0);
    QString icon_;
    // A default QDate is null, so both ends of the interval stay null until set, and isNull()
    // tells that apart from any real date.
    QDate periodicControlIntervalStart_;
    QDate periodicControlIntervalEnd_;
    QMap<int, int> correctionRestoreMap_;
    // Disengaged by default; when engaged it holds a complete DailyLastEvent record.
    std::experimental::optional<DailyLastEvent> dailyLastEvent_;
    bool isDayUnclosed_ = false;
    WorktimeMeta meta_;
    int timeSpentOutside_ = 0;
    QMap<int, int> activityCountByType_;
    // The only member defaulted to a named enumerator rather than a cast zero, which is why
    // BalanceStatus.h is included.
    BalanceStatus balanceStatus_ = BalanceStatus::Pending;
    int userId_ = 0;
    QMap<int, int> duloraWorktimeByLines_;
    QMap<int, int> duloraWorktimeByCostCenters_;
    QMap<int, int> duloraWage_;
    QString violationInfo_;
    QMap<int, int> xTornWorktimeByProjectIds_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        // Lists all 75 members once, in the order they are declared; a member added above but left
        // out here is never passed to setupSerialization, and keeping the two orders equal makes a
        // missing entry easy to spot.
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, userName_),
            VEXO_FIELD(Archive, date_),
            VEXO_FIELD(Archive, arrival_),
            VEXO_FIELD(Archive, leave_),
            VEXO_FIELD(Archive, firstActivity_),
            VEXO_FIELD(Archive, lastActivity_),
            VEXO_FIELD(Archive, attendance_),
            VEXO_FIELD(Archive, arrivalLeaveDifference_),
            VEXO_FIELD(Archive, profileId_),
            VEXO_FIELD(Archive, shiftId_),
            VEXO_FIELD(Archive, shiftDetection_),
            VEXO_FIELD(Archive, lastDayShiftId_),
            VEXO_FIELD(Archive, nextDayShiftId_),
            VEXO_FIELD(Archive, profileName_),
            VEXO_FIELD(Archive, shiftName_),
            VEXO_FIELD(Archive, shiftCode_),
            VEXO_FIELD(Archive, normalTime_),
            VEXO_FIELD(Archive, worktime_),
            VEXO_FIELD(Archive, restoreWorktime_),
            VEXO_FIELD(Archive, overtime_),
            VEXO_FIELD(Archive, breaktime_),
            VEXO_FIELD(Archive, fixBreaktime_),
            VEXO_FIELD(Archive, paidBreaktime_),
            VEXO_FIELD(Archive, otherBreaktimes_),
            VEXO_FIELD(Archive, lateArrival_),
            VEXO_FIELD(Archive, earlyLeave_),
            VEXO_FIELD(Archive, unaccountedActivities_),
            VEXO_FIELD(Archive, unaccountedOvertime_),
            VEXO_FIELD(Archive, unauthorizedBreaktime_),
            VEXO_FIELD(Archive, paidUnauthorizedBreaktime_),
            VEXO_FIELD(Archive, mandatoryViolation_),
            VEXO_FIELD(Archive, overtimeViolation_),
            VEXO_FIELD(Archive, notEnoughWork_),
            VEXO_FIELD(Archive, overtimeStart_),
            VEXO_FIELD(Archive, overtimeByType_),
            VEXO_FIELD(Archive, restoreOvertimeByType_),
            VEXO_FIELD(Archive, allowanceByType_),
            VEXO_FIELD(Archive, breaktimeByType_),
            VEXO_FIELD(Archive, activityByType_),
            VEXO_FIELD(Archive, isAbsent_),
            VEXO_FIELD(Archive, isRestDay_),
            VEXO_FIELD(Archive, dayTypeId_),
            VEXO_FIELD(Archive, dayOffTypeId_),
            VEXO_FIELD(Archive, restTime_),
            VEXO_FIELD(Archive, dayOffTime_),
            VEXO_FIELD(Archive, shouldAcceptRestDay_),
            VEXO_FIELD(Archive, warnings_),
            VEXO_FIELD(Archive, balance_),
            VEXO_FIELD(Archive, balanceDelta_),
            VEXO_FIELD(Archive, allocatedTime_),
            VEXO_FIELD(Archive, performedTime_),
            VEXO_FIELD(Archive, remainingTime_),
            VEXO_FIELD(Archive, rollingUnaccountedTime_),
            VEXO_FIELD(Archive, totalWorktimeInInterval_),
            VEXO_FIELD(Archive, totalUnaccountedInInterval_),
            VEXO_FIELD(Archive, balanceDeltaInInterval_),
            VEXO_FIELD(Archive, expectedWork_),
            VEXO_FIELD(Archive, highestSeverityProblem_),
            VEXO_FIELD(Archive, problems_),
            VEXO_FIELD(Archive, icon_),
            VEXO_FIELD(Archive, periodicControlIntervalStart_),
            VEXO_FIELD(Archive, periodicControlIntervalEnd_),
            VEXO_FIELD(Archive, correctionRestoreMap_),
            VEXO_FIELD(Archive, dailyLastEvent_),
            VEXO_FIELD(Archive, isDayUnclosed_),
            VEXO_FIELD(Archive, meta_),
            VEXO_FIELD(Archive, timeSpentOutside_),
            VEXO_FIELD(Archive, activityCountByType_),
            VEXO_FIELD(Archive, balanceStatus_),
            VEXO_FIELD(Archive, userId_),
            VEXO_FIELD(Archive, duloraWorktimeByLines_),
            VEXO_FIELD(Archive, duloraWorktimeByCostCenters_),
            VEXO_FIELD(Archive, duloraWage_),
            VEXO_FIELD(Archive, violationInfo_),
            VEXO_FIELD(Archive, xTornWorktimeByProjectIds_)});
    }
};

} // namespace common
} // namespace vantor

// Kept at global scope after the complete struct, like the registration at the end of the other
// record headers.
VANTOR_REGISTER_RECORD(vantor, common, AggregatedWorktimeBase)
