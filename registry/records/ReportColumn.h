#pragma once

#include "registry/records/ReportColumnBase.h"

#include <QString>

namespace vantor {
namespace common {

// A column of a report as the host's report code handles it. Only the members
// of ReportColumnBase travel in JSON; the display name is the host's own,
// filled when the column is shown, and is neither written nor read.
class ReportColumn : public ReportColumnBase
{
public:
    ReportColumn() = default;
    explicit ReportColumn(ReportColumnTypes columnType, ReportLevel reportLevel = ReportLevel::None,
                          int additionalData = 0)
    {
        columnType_ = columnType;
        reportLevel_ = reportLevel;
        additionalData_ = additionalData;
    }

    QString displayName_;
};

} // namespace common
} // namespace vantor
