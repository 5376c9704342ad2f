#pragma once

#include "registry/enums/SelvaranImportStatus.h"
#include "registry/records/RecordHandlers.h"

namespace vantor {
namespace common {

// The outcome of an import: a status and the numbers of records created,
// updated and removed.
struct SelvaranImportResult
{
    SelvaranImportStatus status_ = SelvaranImportStatus::Ok;
    int created_ = 0;
    int updated_ = 0;
    int removed_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, status_),
            VEXO_FIELD(Archive, created_),
            VEXO_FIELD(Archive, updated_),
            VEXO_FIELD(Archive, removed_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, SelvaranImportResult)
