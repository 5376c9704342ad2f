#pragma once

#include "registry/records/ReportColumn.h"
#include "registry/records/RecordHandlers.h"

#include <QList>
#include <QString>

namespace vantor {
namespace common {

// The parameters of the Xef export: company name, tax number, activity code and
// the columns to export.
struct XEFExportParams
{
    QString companyName_;
    QString taxNumber_;
    int activityCodeId_ = 0;
    QList<ReportColumn> columns_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, companyName_),
            VEXO_FIELD(Archive, taxNumber_),
            VEXO_FIELD(Archive, activityCodeId_),
            VEXO_FIELD(Archive, columns_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, XEFExportParams)
