#pragma once

#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// A plug-in as the client checks it against the server: its id, its display
// name and whether it runs on the server side only.
struct LoadedPluginCheck
{
    QString id_;
    QString displayName_;
    bool isServerSideOnly_ = false;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, id_),
            VEXO_FIELD(Archive, displayName_),
            VEXO_FIELD(Archive, isServerSideOnly_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, LoadedPluginCheck)
