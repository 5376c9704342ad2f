#pragma once

#include "registry/enums/RelativeIntervals.h"
#include "registry/records/RecordHandlers.h"

namespace vantor {
namespace common {

// A report period named by a RelativeIntervals value ("Absolute", "Today", ...).
// A report's period is the host's RelativeInterval, which travels with this
// member only.
struct RelativeIntervalBase
{
    RelativeIntervals interval_ = RelativeIntervals::Absolute;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, interval_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, RelativeIntervalBase)
