#pragma once

#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// An automated report task: its identifier and the name of its report.
struct AutomatedReportTask
{
    QString id_;
    QString reportName_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, id_),
            VEXO_FIELD(Archive, reportName_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, AutomatedReportTask)
