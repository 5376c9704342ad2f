#pragma once

#include "registry/enums/ImportExportErrorCodes.h"
#include "registry/records/RecordHandlers.h"

#include <QString>

namespace vantor {
namespace common {

// One error found while importing tabular data: row, column, error code and the
// value that was refused. Peers use the key "InvalidValue" with a capital
// letter, so the member keeps that spelling.
struct ImportErrorErrors
{
    int row_ = 0;
    int column_ = 0;
    ImportExportErrorCodes code_ = ImportExportErrorCodes::NoError;
    QString InvalidValue_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, row_),
            VEXO_FIELD(Archive, column_),
            VEXO_FIELD(Archive, code_),
            VEXO_FIELD(Archive, InvalidValue_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, ImportErrorErrors)
