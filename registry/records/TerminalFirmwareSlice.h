#pragma once

#include "registry/records/RecordHandlers.h"

#include <QByteArray>

namespace vantor {
namespace common {

// One numbered piece of the bytes of a firmware image.
struct TerminalFirmwareSlice
{
    int sliceIndex_ = 0;
    QByteArray sliceData_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, sliceIndex_),
            VEXO_FIELD(Archive, sliceData_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, TerminalFirmwareSlice)
