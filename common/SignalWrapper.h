#pragma once

#include "serialization/Serialization.h"

#include <QString>

#include <experimental/optional>

namespace vantor {
namespace common {

// A signal relayed to clients: its name, its parameters and, when set, a type text.
// JSON {"signalName": "...", "params": {...}, "typeInfo": "..."} ("typeInfo" only
// when set).
template <typename Params>
struct SignalWrapper {
    QString signalName;
    Params params;
    std::experimental::optional<QString> typeInfo;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, signalName),
            VEXO_FIELD(Archive, params),
            VEXO_FIELD(Archive, typeInfo)});
    }
};

} // namespace common
} // namespace vantor
