#pragma once

#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// The theme of a spreadsheet export: product name, background colour and
// publisher, all as text.
struct XlsxExportTheme
{
    QString productName_;
    QString backgroundColor_;
    QString publisher_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, productName_),
            VEXO_FIELD(Archive, backgroundColor_),
            VEXO_FIELD(Archive, publisher_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, XlsxExportTheme)
