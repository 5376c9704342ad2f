#pragma once

// The four registry handlers of a host database column record (kinds 1 to 4).
//
// The handlers know none of the record's members: they open the record's JSON
// object node and hand the record to the host's vantor::db::serialize, which
// writes or reads the members inside that node. The Qt metatype id is the
// host's, asked on every call; nothing is cached here.

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/dbtypes/ColumnTypes.h"
#include "host/serialization/SerializerTypes.h"

#include <QMetaType>
#include <QVariant>

#include <string>
#include <type_traits>

namespace vexo {
namespace serialization {
namespace details {

template <typename T>
class DbRecordHandlers
{
public:
    // The host's default value: a top-level record made from 0, a nested record
    // as its default constructor makes it (which keeps the host's special
    // defaults, such as a notification time of "12:00:00+00:00").
    static T defaultValue()
    {
        if constexpr (std::is_constructible<T, int>::value)
            return T(0);
        else
            return T();
    }

    // Kind 1: writes the record at `value` as one object node, named by `name`
    // when engaged, else by the archive's own naming.
    static void write(cereal::JSONOutputArchive& archive, void const* value, OptionalName name)
    {
        writeRecord(archive, *static_cast<T const*>(value), name);
    }

    // Kind 2: reads the object node into the record at `value`, in place. What
    // the document lacks is left to the host's reader. A missing member or a
    // value that is no object raises cereal's exception.
    static void read(cereal::JSONInputArchive& archive, void* value, OptionalName name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive.startNode();
        vantor::db::serialize(archive, *static_cast<T*>(value));
        archive.finishNode();
    }

    // Kind 3: writes the record the variant holds, or the one it converts to;
    // any other variant (an invalid one included) is written as the default value.
    static void qwrite(cereal::JSONOutputArchive& archive, QVariant const& variant, OptionalName name)
    {
        const int id = QMetaTypeId<T>::qt_metatype_id();
        if (variant.userType() == id) {
            writeRecord(archive, *static_cast<T const*>(variant.constData()), name);
            return;
        }
        QVariant converted(variant);
        if (converted.convert(id) && converted.userType() == id)
            writeRecord(archive, *static_cast<T const*>(converted.constData()), name);
        else
            writeRecord(archive, defaultValue(), name);
    }

    // Kind 4: reads a record, starting from the default value, and stores it in
    // the variant. When reading raises, the variant is left as it was.
    static void qread(cereal::JSONInputArchive& archive, QVariant& variant, OptionalName name)
    {
        T record = defaultValue();
        read(archive, &record, name);
        QMetaTypeId<T>::qt_metatype_id();
        variant.setValue(record);
    }

private:
    static void writeRecord(cereal::JSONOutputArchive& archive, T const& record, OptionalName const& name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive.startNode();
        // The host's writer takes a non-const reference but only reads the record.
        vantor::db::serialize(archive, const_cast<T&>(record));
        archive.finishNode();
    }
};

} // namespace details
} // namespace serialization
} // namespace vexo
