#pragma once

#include "registry/records/RecordHandlers.h"

#include <QByteArray>
#include <QString>

#include <experimental/optional>

namespace vantor {
namespace common {

// One firmware image: its bytes, a length, its version text and whether the
// terminal is to delete its data (written only when set either way).
struct TerminalFirmware
{
    QByteArray data_;
    int length_ = 0;
    QString version_;
    std::experimental::optional<bool> deleteData_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, data_),
            VEXO_FIELD(Archive, length_),
            VEXO_FIELD(Archive, version_),
            VEXO_FIELD(Archive, deleteData_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, TerminalFirmware)
