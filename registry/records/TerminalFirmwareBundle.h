#pragma once

#include "registry/records/RecordHandlers.h"
#include "registry/records/TerminalFirmware.h"

namespace vantor {
namespace common {

// The two images of a terminal's firmware: application and extension.
struct TerminalFirmwareBundle
{
    TerminalFirmware application_;
    TerminalFirmware extension_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, application_),
            VEXO_FIELD(Archive, extension_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, TerminalFirmwareBundle)
