#pragma once

#include "serialization/Serialization.h"

#include <QMetaType>
#include <QString>

namespace vantor {
namespace backend {

// Wire record exchanged with the HFEs: body of the health check, posted to "/api/SelfCheck".
// Member names on the wire are the field names without the trailing underscore;
// the HFEs rely on them exactly as they stand.
struct SelvaranSelfCheck
{
    QString selfCheckId_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, selfCheckId_)});
    }
};

} // namespace backend
} // namespace vantor

Q_DECLARE_METATYPE(vantor::backend::SelvaranSelfCheck)
