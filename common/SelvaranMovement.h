#pragma once

#include "serialization/Serialization.h"

#include <QMetaType>
#include <QString>

namespace vantor {
namespace backend {

// Wire record exchanged with the HFEs: a turnstile movement; registered, never sent by the service.
// Member names on the wire are the field names without the trailing underscore;
// the HFEs rely on them exactly as they stand.
struct SelvaranMovement
{
    QString dateTime_;
    QString gateSerialNumber_;
    int directionId_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, dateTime_),
            VEXO_FIELD(Archive, gateSerialNumber_),
            VEXO_FIELD(Archive, directionId_)});
    }
};

} // namespace backend
} // namespace vantor

Q_DECLARE_METATYPE(vantor::backend::SelvaranMovement)
