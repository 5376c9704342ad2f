#pragma once

// The four registry handlers of a host database column enumeration (kinds 1
// to 4).
//
// A value is one JSON string whose text the host makes and reads
// (cereal::save_minimal / cereal::load_minimal of the type); the handlers write
// and read the string themselves and never look at a value name. No JSON node is
// opened. The Qt metatype id is the host's, asked on every call.

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/core/dbtypes/ColumnTypes.h"
#include "host/core/serialization/SerializerTypes.h"

#include <QMetaType>
#include <QVariant>

#include <string>

namespace vexo {
namespace serialization {
namespace details {

template <typename T>
class DbEnumHandlers
{
public:
    // Kind 1: writes the text of the value at `value`, as the member `name` when
    // engaged, else under the archive's own naming ("value0", or an array element).
    static void write(cereal::JSONOutputArchive& archive, void const* value, OptionalName name)
    {
        writeValue(archive, *static_cast<T const*>(value), name);
    }

    // Kind 2: reads one JSON string and hands it with the value at `value` to the
    // host, which sets the value in place. A missing member or a value that is no
    // string raises cereal's exception before the host is asked.
    static void read(cereal::JSONInputArchive& archive, void* value, OptionalName name)
    {
        const std::string text = readText(archive, name);
        cereal::load_minimal(archive, *static_cast<T*>(value), text);
    }

    // Kind 3: writes the value the variant holds, or the one it converts to; any
    // other variant (an invalid one included) is written as the zero value.
    static void qwrite(cereal::JSONOutputArchive& archive, QVariant const& variant, OptionalName name)
    {
        const int id = QMetaTypeId<T>::qt_metatype_id();
        T value = static_cast<T>(0);
        if (variant.userType() == id) {
            value = *static_cast<T const*>(variant.constData());
        } else {
            QVariant converted(variant);
            if (converted.convert(id) && converted.userType() == id)
                value = *static_cast<T const*>(converted.constData());
        }
        writeValue(archive, value, name);
    }

    // Kind 4: reads one JSON string into a fresh zero value through the host and
    // stores that value in the variant. When reading raises, the variant is left
    // as it was.
    static void qread(cereal::JSONInputArchive& archive, QVariant& variant, OptionalName name)
    {
        const std::string text = readText(archive, name);
        T value = static_cast<T>(0);
        cereal::load_minimal(archive, value, text);
        QMetaTypeId<T>::qt_metatype_id();
        variant.setValue(value);
    }

private:
    static void writeValue(cereal::JSONOutputArchive& archive, T const& value, OptionalName const& name)
    {
        if (name)
            archive.setNextName(name->c_str());
        const std::string text = cereal::save_minimal(archive, value);
        archive(text);
    }

    static std::string readText(cereal::JSONInputArchive& archive, OptionalName const& name)
    {
        if (name)
            archive.setNextName(name->c_str());
        std::string text;
        archive(text);
        return text;
    }
};

} // namespace details
} // namespace serialization
} // namespace vexo
