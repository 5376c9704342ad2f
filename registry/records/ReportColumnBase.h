#pragma once

#include "registry/enums/ReportColumnTypes.h"
#include "registry/enums/ReportLevel.h"
#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// One column of a report: which column, an integer of additional data, the
// report level it belongs to and a custom header text. Lists of columns hold
// the host's ReportColumn, which travels with these members only.
struct ReportColumnBase
{
    ReportColumnTypes columnType_ = ReportColumnTypes::Username;
    int additionalData_ = 0;
    ReportLevel reportLevel_ = ReportLevel::None;
    QString customHeader_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, columnType_),
            VEXO_FIELD(Archive, additionalData_),
            VEXO_FIELD(Archive, reportLevel_),
            VEXO_FIELD(Archive, customHeader_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, ReportColumnBase)
