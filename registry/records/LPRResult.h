#pragma once

#include "registry/records/RecordHandlers.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

namespace vantor {
namespace common {

// One result of licence-plate recognition: the recognising unit and channel,
// the plate read, a file name, the time, a sequence number (16 bits: a larger
// number read keeps its low 16 bits) and the picture files by name.
struct LPRResult
{
    int lprId_ = 0;
    int lprChannel_ = 0;
    QString licensePlate_;
    QString filename_;
    QDateTime timestamp_;
    unsigned short sequence_ = 0;
    QMap<QString, QByteArray> pictureFiles_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, lprId_),
            VEXO_FIELD(Archive, lprChannel_),
            VEXO_FIELD(Archive, licensePlate_),
            VEXO_FIELD(Archive, filename_),
            VEXO_FIELD(Archive, timestamp_),
            VEXO_FIELD(Archive, sequence_),
            VEXO_FIELD(Archive, pictureFiles_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, LPRResult)
