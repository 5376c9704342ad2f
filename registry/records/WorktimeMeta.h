#pragma once

#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// The outcome of a worktime calculation: whether it succeeded, an error message
// and the step of the calculation pipeline. Nested in the day records.
struct WorktimeMeta
{
    bool successful_ = false;
    QString errorMessage_;
    QString pipelineStep_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, successful_),
            VEXO_FIELD(Archive, errorMessage_),
            VEXO_FIELD(Archive, pipelineStep_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, WorktimeMeta)
