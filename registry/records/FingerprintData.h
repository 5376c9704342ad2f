#pragma once

#include "registry/enums/FingerprintResult.h"
#include "registry/records/RecordHandlers.h"

#include <QByteArray>

namespace vantor {
namespace common {

// The outcome of a fingerprint operation: the device's result code, the
// fingerprint bytes, the user and the finger number. A fresh record's result is
// 0, a value without a name.
struct FingerprintData
{
    FingerprintResult result_ = FingerprintResult(0);
    QByteArray data_;
    int userId_ = 0;
    int fingerNum_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, result_),
            VEXO_FIELD(Archive, data_),
            VEXO_FIELD(Archive, userId_),
            VEXO_FIELD(Archive, fingerNum_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, FingerprintData)
