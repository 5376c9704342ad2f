#pragma once

#include "host/core/db/DatabaseEnums.h"
#include "registry/enums/PendingEditType.h"
#include "registry/records/RecordHandlers.h"

#include <QDate>
#include <QDateTime>

namespace vantor {
namespace common {

// A pending edit of one activity interval of a user's day, waiting to be
// applied. "lastModified" is declared without the trailing underscore and keeps
// its name as its key.
struct PendingActivityIntervalBase
{
    PendingEditType editType_ = PendingEditType::Deleted;
    QDate date_;
    QDateTime start_;
    QDateTime end_;
    db::CustomActivityKind kind_ = db::CustomActivityKind(0);
    int activityCodeId_ = 0;
    int overtimeTypeId_ = 0;
    db::ActivityCategory category_ = db::ActivityCategory(0);
    QDateTime lastModified;
    int customActivityId_ = 0;
    int deletedId_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, editType_),
            VEXO_FIELD(Archive, date_),
            VEXO_FIELD(Archive, start_),
            VEXO_FIELD(Archive, end_),
            VEXO_FIELD(Archive, kind_),
            VEXO_FIELD(Archive, activityCodeId_),
            VEXO_FIELD(Archive, overtimeTypeId_),
            VEXO_FIELD(Archive, category_),
            VEXO_FIELD(Archive, lastModified),
            VEXO_FIELD(Archive, customActivityId_),
            VEXO_FIELD(Archive, deletedId_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, PendingActivityIntervalBase)
