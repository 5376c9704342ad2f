#pragma once

#include "registry/records/RecordHandlers.h"

#include <QDateTime>
#include <QString>

namespace vantor {
namespace common {

// A user's last event of a day: activity code and name, time and location.
struct DailyLastEvent
{
    int activityCode_ = 0;
    QString activityName_;
    QDateTime timestamp_;
    QString location_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, activityCode_),
            VEXO_FIELD(Archive, activityName_),
            VEXO_FIELD(Archive, timestamp_),
            VEXO_FIELD(Archive, location_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, DailyLastEvent)
