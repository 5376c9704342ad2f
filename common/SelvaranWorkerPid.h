#pragma once

#include "serialization/Serialization.h"

#include <QMetaType>
#include <QString>

namespace vantor {
namespace backend {

// Wire record exchanged with the HFEs: tells an HFE which host user stands for one of its workers, posted to "/api/WorkerPid".
// Member names on the wire are the field names without the trailing underscore;
// the HFEs rely on them exactly as they stand.
struct SelvaranWorkerPid
{
    QString pidValue_;
    int workerOnConstructionId_ = 0;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, pidValue_),
            VEXO_FIELD(Archive, workerOnConstructionId_)});
    }
};

} // namespace backend
} // namespace vantor

Q_DECLARE_METATYPE(vantor::backend::SelvaranWorkerPid)
