#pragma once

#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// The description of one plug-in that the host has loaded: the six facts a
// plug-in reports about itself.
struct LoadedPlugin
{
    QString id_;
    QString name_;
    QString version_;
    QString buildNumber_;
    QString description_;
    QString tranContext_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, id_),
            VEXO_FIELD(Archive, name_),
            VEXO_FIELD(Archive, version_),
            VEXO_FIELD(Archive, buildNumber_),
            VEXO_FIELD(Archive, description_),
            VEXO_FIELD(Archive, tranContext_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, LoadedPlugin)
