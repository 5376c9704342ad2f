#pragma once

#include "registry/records/RecordHandlers.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace vantor {
namespace common {

// A file as a result: its name, the language of its content, its bytes and
// further named values.
struct FileResultBase
{
    QString name_;
    QString language_;
    QByteArray data_;
    QMap<QString, QVariant> metaData_;

    template <class Archive>
    void serialize(Archive& archive)
    {
        vexo::serialization::SerializableData::setupSerialization(archive, {
            VEXO_FIELD(Archive, name_),
            VEXO_FIELD(Archive, language_),
            VEXO_FIELD(Archive, data_),
            VEXO_FIELD(Archive, metaData_)});
    }
};

} // namespace common
} // namespace vantor

VANTOR_REGISTER_RECORD(vantor, common, FileResultBase)
