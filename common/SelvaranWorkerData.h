#pragma once

#include "serialization/Serialization.h"

#include <QMetaType>
#include <QString>

namespace vantor {
namespace backend {

// Wire record exchanged with the HFEs: one worker as an HFE posts it to the worker-data route.
// Member names on the wire are the field names without the trailing underscore;
// the HFEs rely on them exactly as they stand.
struct SelvaranWorkerData
{
    QString taxId_;
    QString surname_;
    QString givenName_;
    int workerOnConstructionId_ = 0;
    QString employerTaxId_;
    QString hfeSerialNumber_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, taxId_),
            VEXO_FIELD(Archive, surname_),
            VEXO_FIELD(Archive, givenName_),
            VEXO_FIELD(Archive, workerOnConstructionId_),
            VEXO_FIELD(Archive, employerTaxId_),
            VEXO_FIELD(Archive, hfeSerialNumber_)});
    }
};

} // namespace backend
} // namespace vantor

Q_DECLARE_METATYPE(vantor::backend::SelvaranWorkerData)
