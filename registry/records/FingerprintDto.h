#pragma once

#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// One stored fingerprint entry: its id, the user, a number, the finger index and
// the fingerprint as text.
struct FingerprintDto
{
    int id_ = 0;
    int userId_ = 0;
    int number_ = 0;
    int fingerIndex_ = 0;
    QString data_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, id_),
            VEXO_FIELD(Archive, userId_),
            VEXO_FIELD(Archive, number_),
            VEXO_FIELD(Archive, fingerIndex_),
            VEXO_FIELD(Archive, data_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, FingerprintDto)
