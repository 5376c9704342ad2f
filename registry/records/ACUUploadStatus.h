#pragma once

#include "registry/records/RecordHandlers.h"

#include <QString>
#include <QStringList>

namespace vantor {
namespace common {

// The state of a firmware upload to an access-control unit: a message, whether
// it has ended, whether a failure occurred, and warning texts.
struct ACUUploadStatus
{
    QString message_;
    bool isEnded_ = false;
    bool hasFailure_ = false;
    QStringList warnings_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, message_),
            VEXO_FIELD(Archive, isEnded_),
            VEXO_FIELD(Archive, hasFailure_),
            VEXO_FIELD(Archive, warnings_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, ACUUploadStatus)
