#pragma once

// The four registry handlers of a shared enumeration (kinds 1 to 4).

#include "host/core/serialization/SerializerTypes.h"
#include "registry/enums/EnumNameTable.h"

#include <QMetaType>
#include <QVariant>

#include <string>

namespace vexo {
namespace serialization {
namespace details {

template <typename T>
class EnumHandlers
{
public:
    // Kind 1: writes the name of the value at `value`.
    static void write(cereal::JSONOutputArchive& archive, void const* value, OptionalName name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive(*static_cast<T const*>(value));
    }

    // Kind 2: reads a name into the value at `value`; an unknown name leaves it
    // unchanged (a flag set always stores what it read).
    static void read(cereal::JSONInputArchive& archive, void* value, OptionalName name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive(*static_cast<T*>(value));
    }

    // Kind 3: writes the name of the value the variant holds; a variant that
    // neither holds nor converts to the enumeration counts as value 0.
    static void qwrite(cereal::JSONOutputArchive& archive, QVariant const& variant, OptionalName name)
    {
        const int id = qMetaTypeId<T>();
        T value = static_cast<T>(0);
        if (variant.userType() == id) {
            value = *static_cast<T const*>(variant.constData());
        } else {
            QVariant converted(variant);
            if (converted.convert(id))
                value = *static_cast<T const*>(converted.constData());
        }
        if (name)
            archive.setNextName(name->c_str());
        archive(value);
    }

    // Kind 4: reads a name and stores its value in the variant; an unknown name
    // leaves the variant as it was (a flag set always stores what it read).
    static void qread(cereal::JSONInputArchive& archive, QVariant& variant, OptionalName name)
    {
        if (name)
            archive.setNextName(name->c_str());
        std::string text;
        archive(text);
        if (const auto value = EnumNameTable<T>::fromText(text)) {
            qMetaTypeId<T>();
            variant.setValue(*value);
        }
    }
};

} // namespace details
} // namespace serialization
} // namespace vexo
