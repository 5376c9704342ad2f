#pragma once

#include "host/core/db/DatabaseEnums.h"
#include "registry/enums/PendingEditType.h"
#include "registry/records/RecordHandlers.h"

#include <QDate>
#include <QDateTime>

namespace vantor {
namespace common {

// A pending worktime correction, waiting to be applied. Stored data and peers
// use the key "overimeTypeId" (sic), so the member keeps that spelling; and
// "lastModified" is declared without the trailing underscore.
struct PendingCorrectionBase
{
    PendingEditType editType_ = PendingEditType::Deleted;
    QDate date_;
    db::WorktimeCorrectionKind kind_ = db::WorktimeCorrectionKind(0);
    int correctionValue_ = 0;
    QDateTime lastModified;
    int overimeTypeId_ = 0;
    int activityCodeId_ = 0;
    int correctionId_ = 0;
    int deletedId_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, editType_),
            VEXO_FIELD(Archive, date_),
            VEXO_FIELD(Archive, kind_),
            VEXO_FIELD(Archive, correctionValue_),
            VEXO_FIELD(Archive, lastModified),
            VEXO_FIELD(Archive, overimeTypeId_),
            VEXO_FIELD(Archive, activityCodeId_),
            VEXO_FIELD(Archive, correctionId_),
            VEXO_FIELD(Archive, deletedId_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, PendingCorrectionBase)
