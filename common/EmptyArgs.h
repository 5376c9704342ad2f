#pragma once

#include "serialization/Serialization.h"

#include <QMetaType>

namespace vantor {
namespace common {

// The arguments of an operation (or the parameters of a signal) that has none:
// the JSON text "{\n}".
struct EmptyArgs {
    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(
            archive, vexo::serialization::SerializableData::FieldList<Archive>{});
    }
};

} // namespace common
} // namespace vantor

Q_DECLARE_METATYPE(vantor::common::EmptyArgs)
