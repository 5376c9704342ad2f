#pragma once

#include "host/core/db/EntityType.h"
#include "registry/enums/PendingEditType.h"
#include "registry/records/RecordHandlers.h"

#include <QDate>

namespace vantor {
namespace common {

// A pending edit of one calendar entry of a user (a shift or a day off),
// waiting to be applied.
struct PendingCalendarEntryBase
{
    PendingEditType editType_ = PendingEditType::Deleted;
    db::EntityType entryType_ = db::EntityType(0);
    QDate date_;
    int userId_ = 0;
    int shiftId_ = 0;
    int dayOffId_ = 0;
    int entryId_ = 0;
    int deletedId_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, editType_),
            VEXO_FIELD(Archive, entryType_),
            VEXO_FIELD(Archive, date_),
            VEXO_FIELD(Archive, userId_),
            VEXO_FIELD(Archive, shiftId_),
            VEXO_FIELD(Archive, dayOffId_),
            VEXO_FIELD(Archive, entryId_),
            VEXO_FIELD(Archive, deletedId_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, PendingCalendarEntryBase)
