#pragma once

#include "serialization/Serialization.h"

namespace vantor {
namespace common {

// The remote call "doHfeHealthCheck".
struct SelvaranAPIService_DoHfeHealthCheck {
    // {"hfeId": n}; a text without "hfeId" reads as 0.
    struct Args {
        int hfeId = 0;

        template <class Archive>
        void serialize(Archive& archive)
        {
            vexo::serialization::SerializableData::setupSerialization(archive, {
                VEXO_FIELD(Archive, hfeId)});
        }
    };
};

} // namespace common
} // namespace vantor
