/*
 * Argument record of the saveConfig remote call: the whole configuration as one member under its
 * field name.
 */
#pragma once

#include "common/UserDataResponse.h"
#include "serialization/Serialization.h"

namespace vantor {
namespace common {

// The remote call "saveConfig".
struct SelvaranAPIService_SaveConfig {
    // {"dataSetAndIgnoreError": {<UserDataResponse>}}
    struct Args {
        // Copies of these args share one change set, as copies of UserDataResponse do.
        UserDataResponse dataSetAndIgnoreError;

        template <class Archive>
        void serialize(Archive& archive)
        {
            vexo::serialization::SerializableData::setupSerialization(archive, {
                VEXO_FIELD(Archive, dataSetAndIgnoreError)});
        }
    };
};

} // namespace common
} // namespace vantor
