#pragma once

#include "registry/records/RecordHandlers.h"

#include <QList>
#include <QString>

namespace vantor {
namespace common {

// A firmware version with, for the terminal image and for the extension image,
// the checksum texts of its pieces and its length.
struct TerminalFirmwareCatalog
{
    QString version_;
    QList<QString> terminalChecksumList_;
    int terminalLength_ = 0;
    QList<QString> extensionChecksumList_;
    int extensionLength_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, version_),
            VEXO_FIELD(Archive, terminalChecksumList_),
            VEXO_FIELD(Archive, terminalLength_),
            VEXO_FIELD(Archive, extensionChecksumList_),
            VEXO_FIELD(Archive, extensionLength_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, TerminalFirmwareCatalog)
