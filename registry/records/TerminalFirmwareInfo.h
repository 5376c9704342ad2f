#pragma once

#include "host/core/db/DatabaseEnums.h"
#include "registry/records/FirmwareTargetKeys.h"
#include "registry/records/RecordHandlers.h"

#include <QMap>
#include <QSet>
#include <QString>

namespace vantor {
namespace common {

// One firmware release for a type of worktime terminal: the terminal type, the
// major hardware version, the version text, a resource file per firmware target
// and the capability names.
struct TerminalFirmwareInfo
{
    db::WorktimeTerminalTerminalType terminalType_ = db::WorktimeTerminalTerminalType(0);
    int majorHwVer_ = 0;
    QString version_;
    QMap<TerminalFirmwareTarget, QString> resourceFiles_;
    QSet<QString> capabilities_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, terminalType_),
            VEXO_FIELD(Archive, majorHwVer_),
            VEXO_FIELD(Archive, version_),
            VEXO_FIELD(Archive, resourceFiles_),
            VEXO_FIELD(Archive, capabilities_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, TerminalFirmwareInfo)
