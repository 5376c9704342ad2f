#pragma once

// The four registry handlers of a shared data-transfer record (kinds 1 to 4).
//
// A record is one JSON object node: the handlers open (or enter) the node,
// named by the optional name when it is engaged and by the archive otherwise
// ("value0", "value1", ... inside an object, no name inside an array), hand the
// record to its own serialize, which runs the record's field list, and close
// (or leave) the node. The handlers keep no state and catch nothing: the
// archive's and the items' exceptions reach the caller unchanged.
//
// The Qt metatype id comes from the record's Q_DECLARE_METATYPE, which caches
// it in an atomic integer; Qt hands out one id per name in the process.

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/serialization/SerializerTypes.h"
#include "registry/mechanism/TypeRegistration.h"
#include "serialization/Serialization.h"

#include <QMetaType>
#include <QVariant>

namespace vexo {
namespace serialization {
namespace details {

template <typename T>
class RecordHandlers
{
public:
    // Kind 1: writes the record at `value` as one object.
    static void write(cereal::JSONOutputArchive& archive, void const* value, OptionalName name)
    {
        writeRecord(archive, *static_cast<T const*>(value), name);
    }

    // Kind 2: reads the object into the record at `value`, in place: members the
    // object lacks keep their values (optional ones are emptied first), members
    // read before a failure keep their new values. An array is entered and read
    // as an object without members; anything else fails with "... IsObject()".
    static void read(cereal::JSONInputArchive& archive, void* value, OptionalName name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive.startNode();
        static_cast<T*>(value)->serialize(archive);
        archive.finishNode();
    }

    // Kind 3: writes the record the variant holds, or the one Qt converts it to;
    // any other variant, an invalid one included, is written as the default record.
    static void qwrite(cereal::JSONOutputArchive& archive, QVariant const& variant, OptionalName name)
    {
        const int id = qMetaTypeId<T>();
        if (variant.userType() == id) {
            writeRecord(archive, *static_cast<T const*>(variant.constData()), name);
            return;
        }
        T record{};
        if (variant.isValid()) {
            QVariant converted(variant);
            if (converted.convert(id) && converted.userType() == id)
                record = *static_cast<T const*>(converted.constData());
        }
        writeRecord(archive, record, name);
    }

    // Kind 4: reads a default record and stores it in the variant, whatever the
    // variant held before. When reading fails the variant is left as it was.
    static void qread(cereal::JSONInputArchive& archive, QVariant& variant, OptionalName name)
    {
        T record{};
        read(archive, &record, name);
        qMetaTypeId<T>();
        variant.setValue(record);
    }

private:
    static void writeRecord(cereal::JSONOutputArchive& archive, T const& record, OptionalName const& name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive.startNode();
        // The field list binds non-const references, but writing only reads them.
        const_cast<T&>(record).serialize(archive);
        archive.finishNode();
    }
};

} // namespace details
} // namespace serialization
} // namespace vexo

// Declares the record's Qt metatype and registers its four handlers in
// DTOSerializers under "NS1::NS2::NAME". Use at global scope after the record.
#define VANTOR_REGISTER_RECORD(NS1, NS2, NAME)                                                     \
    Q_DECLARE_METATYPE(NS1::NS2::NAME)                                                             \
    VEXO_SERIALIZATION_REGISTER(DTOSerializers, RecordHandlers, NS1, NS2, NAME)
