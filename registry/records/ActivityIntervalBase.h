#pragma once

#include "host/core/db/DatabaseEnums.h"
#include "registry/records/RecordHandlers.h"

#include <QDateTime>
#include <QString>

#include <experimental/optional>

namespace vantor {
namespace common {

// One activity interval of a day, from "start" to "end": its activity (category,
// colour, codes before and after a change, an optional invalid code, overtime
// and custom-activity ids), the reader and terminal that recorded it, flags and
// a message. The interval lists hold the host's ActivityInterval, which travels
// with these members.
struct ActivityIntervalBase
{
    QDateTime start_;
    QDateTime end_;
    db::ActivityCategory category_ = db::ActivityCategory(0);
    int customColor_ = 0;
    int activityCode_ = 0;
    int activityCodeId_ = 0;
    bool isDefaultActivityCode_ = false;
    int originalActivityCode_ = 0;
    int originalActivityCodeId_ = 0;
    std::experimental::optional<int> invalidCode_;
    int overtimeId_ = 0;
    int customActivityId_ = 0;
    int readerId_ = 0;
    QString readerName_;
    int terminalId_ = 0;
    QString terminalName_;
    bool isPaid_ = false;
    bool isHidden_ = false;
    bool isCustomActivity_ = false;
    QString message_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, start_),
            VEXO_FIELD(Archive, end_),
            VEXO_FIELD(Archive, category_),
            VEXO_FIELD(Archive, customColor_),
            VEXO_FIELD(Archive, activityCode_),
            VEXO_FIELD(Archive, activityCodeId_),
            VEXO_FIELD(Archive, isDefaultActivityCode_),
            VEXO_FIELD(Archive, originalActivityCode_),
            VEXO_FIELD(Archive, originalActivityCodeId_),
            VEXO_FIELD(Archive, invalidCode_),
            VEXO_FIELD(Archive, overtimeId_),
            VEXO_FIELD(Archive, customActivityId_),
            VEXO_FIELD(Archive, readerId_),
            VEXO_FIELD(Archive, readerName_),
            VEXO_FIELD(Archive, terminalId_),
            VEXO_FIELD(Archive, terminalName_),
            VEXO_FIELD(Archive, isPaid_),
            VEXO_FIELD(Archive, isHidden_),
            VEXO_FIELD(Archive, isCustomActivity_),
            VEXO_FIELD(Archive, message_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, ActivityIntervalBase)
