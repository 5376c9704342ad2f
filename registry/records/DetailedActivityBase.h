#pragma once

#include "host/core/db/DatabaseEnums.h"
#include "registry/records/RecordHandlers.h"

#include <QDateTime>
#include <QString>

#include <experimental/optional>

namespace vantor {
namespace common {

// One detailed activity: a time stamp with its activity code, category and
// colour, the reader and terminal that recorded it, a message and flags. The
// lists of DetailedActivitiesBase hold the host's DetailedActivity, which
// travels with these members.
struct DetailedActivityBase
{
    QDateTime timestamp_;
    int activityCode_ = 0;
    int activityCodeId_ = 0;
    bool isDefaultActivityCode_ = false;
    int originalActivityCode_ = 0;
    int originalActivityCodeId_ = 0;
    db::ActivityCategory activityCategory_ = db::ActivityCategory(0);
    int activityColor_ = 0;
    QString readerName_;
    int readerId_ = 0;
    QString terminalName_;
    int terminalId_ = 0;
    int overtimeId_ = 0;
    QString activityMessage_;
    int customActivityId_ = 0;
    bool isHidden_ = false;
    std::experimental::optional<int> invalidCode_;
    bool isPaid_ = false;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, timestamp_),
            VEXO_FIELD(Archive, activityCode_),
            VEXO_FIELD(Archive, activityCodeId_),
            VEXO_FIELD(Archive, isDefaultActivityCode_),
            VEXO_FIELD(Archive, originalActivityCode_),
            VEXO_FIELD(Archive, originalActivityCodeId_),
            VEXO_FIELD(Archive, activityCategory_),
            VEXO_FIELD(Archive, activityColor_),
            VEXO_FIELD(Archive, readerName_),
            VEXO_FIELD(Archive, readerId_),
            VEXO_FIELD(Archive, terminalName_),
            VEXO_FIELD(Archive, terminalId_),
            VEXO_FIELD(Archive, overtimeId_),
            VEXO_FIELD(Archive, activityMessage_),
            VEXO_FIELD(Archive, customActivityId_),
            VEXO_FIELD(Archive, isHidden_),
            VEXO_FIELD(Archive, invalidCode_),
            VEXO_FIELD(Archive, isPaid_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, DetailedActivityBase)
