#pragma once

#include "serialization/Serialization.h"

#include <QMetaType>
#include <QString>

namespace vantor {
namespace backend {

// Wire record exchanged with the HFEs: one card read at a door, posted to "/api/CardRead".
// Member names on the wire are the field names without the trailing underscore;
// the HFEs rely on them exactly as they stand.
struct SelvaranCardRead
{
    QString dateTime_;
    int directionId_ = 0;
    QString gateSerialNumber_;
    QString pidValue_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, dateTime_),
            VEXO_FIELD(Archive, directionId_),
            VEXO_FIELD(Archive, gateSerialNumber_),
            VEXO_FIELD(Archive, pidValue_)});
    }
};

} // namespace backend
} // namespace vantor

Q_DECLARE_METATYPE(vantor::backend::SelvaranCardRead)
