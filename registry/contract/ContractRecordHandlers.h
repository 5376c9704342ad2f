#pragma once

// The four registry handlers of a record that writes and reads its own members
// (serialize for the JSON archives, inside a node its caller opens).

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/serialization/SerializerTypes.h"

#include <QMetaType>
#include <QVariant>

namespace vexo {
namespace serialization {
namespace details {

template <typename T>
class ContractRecordHandlers
{
public:
    // Kind 1: the record as one object node, named by `name` when engaged.
    static void write(cereal::JSONOutputArchive& archive, void const* value, OptionalName name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive.startNode();
        const_cast<T*>(static_cast<T const*>(value))->serialize(archive);
        archive.finishNode();
    }

    // Kind 2: reads the object node into the record in place.
    static void read(cereal::JSONInputArchive& archive, void* value, OptionalName name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive.startNode();
        static_cast<T*>(value)->serialize(archive);
        archive.finishNode();
    }

    // Kind 3: the record the variant holds (or converts to); the default record for
    // any other variant.
    static void qwrite(cereal::JSONOutputArchive& archive, QVariant const& variant, OptionalName name)
    {
        const int id = qMetaTypeId<T>();
        T record;
        if (variant.userType() == id) {
            record = *static_cast<T const*>(variant.constData());
        } else {
            QVariant converted(variant);
            if (converted.convert(id) && converted.userType() == id)
                record = *static_cast<T const*>(converted.constData());
        }
        write(archive, &record, name);
    }

    // Kind 4: reads a record and stores it in the variant; when reading throws, the
    // variant is left as it was.
    static void qread(cereal::JSONInputArchive& archive, QVariant& variant, OptionalName name)
    {
        T record;
        read(archive, &record, name);
        variant.setValue(record);
    }
};

} // namespace details
} // namespace serialization
} // namespace vexo
