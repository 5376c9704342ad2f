/*
 * Argument record of the WorkerDataProxy remote call: the workers an HFE posts, under the member
 * name data.
 */
#pragma once

#include "common/SelvaranWorkerData.h"
#include "serialization/Serialization.h"

#include <QList>

namespace vantor {
namespace common {

// The remote call "WorkerDataProxy".
struct SelvaranAPIService_WorkerDataProxy {
    // {"data": [<worker>, ...]}
    struct Args {
        // Kept in the order of the posted JSON array.
        QList<backend::SelvaranWorkerData> data;

        template <class Archive>
        void serialize(Archive& archive)
        {
            vexo::serialization::SerializableData::setupSerialization(archive, {
                VEXO_FIELD(Archive, data)});
        }
    };
};

} // namespace common
} // namespace vantor
