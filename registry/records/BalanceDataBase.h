/*
 * Holds the balance figures of one period as a record that the registry writes and reads as a JSON
 * object, through the field list in serialize. A default record has every figure at zero, both
 * dates null, a pending status and no overtime value.
 */
#pragma once

#include "registry/enums/BalanceStatus.h"
#include "registry/records/RecordHandlers.h"

#include <QDate>
#include <QMap>

#include <experimental/optional>

namespace vantor {
namespace common {

// The balance figures of one period ("periodStart" to "periodEnd"). Unlike the
// day record AggregatedWorktimeBase, the balance figures are plain numbers here
// and "overtime" is the optional one; the unaccounted total is named
// "totalUnaccountedTimeInInterval".
struct BalanceDataBase
{
    int balance_ = 0;
    int allocatedTime_ = 0;
    int performedTime_ = 0;
    int remainingTime_ = 0;
    int startingBalance_ = 0;
    int rollOverBalance_ = 0;
    int startingUnaccountedTime_ = 0;
    int rollingUnaccountedTime_ = 0;
    int rollOverUnaccountedTime_ = 0;
    int totalWorktimeInInterval_ = 0;
    int totalUnaccountedTimeInInterval_ = 0;
    int balanceDeltaInInterval_ = 0;
    // A default-constructed QDate is null (isNull() is true) until a date is assigned, so both
    // period bounds stay null on a fresh record.
    QDate periodStart_;
    QDate periodEnd_;
    BalanceStatus balanceStatus_ = BalanceStatus::Pending;
    // Empty until set, so a record can tell "no overtime figure" apart from an overtime of zero.
    std::experimental::optional<int> overtime_;
    // A QMap keeps its integer keys in ascending order, so iteration and output follow key order.
    QMap<int, int> overtimeByType_;
    QMap<int, int> restoreOvertimeByType_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        // Only the members listed here are written and read, so a new member also needs its own
        // entry in this list.
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, balance_),
            VEXO_FIELD(Archive, allocatedTime_),
            VEXO_FIELD(Archive, performedTime_),
            VEXO_FIELD(Archive, remainingTime_),
            VEXO_FIELD(Archive, startingBalance_),
            VEXO_FIELD(Archive, rollOverBalance_),
            VEXO_FIELD(Archive, startingUnaccountedTime_),
            VEXO_FIELD(Archive, rollingUnaccountedTime_),
            VEXO_FIELD(Archive, rollOverUnaccountedTime_),
            VEXO_FIELD(Archive, totalWorktimeInInterval_),
            VEXO_FIELD(Archive, totalUnaccountedTimeInInterval_),
            VEXO_FIELD(Archive, balanceDeltaInInterval_),
            VEXO_FIELD(Archive, periodStart_),
            VEXO_FIELD(Archive, periodEnd_),
            VEXO_FIELD(Archive, balanceStatus_),
            VEXO_FIELD(Archive, overtime_),
            VEXO_FIELD(Archive, overtimeByType_),
            VEXO_FIELD(Archive, restoreOvertimeByType_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, BalanceDataBase)
