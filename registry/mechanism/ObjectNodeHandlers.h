#pragma once

// The four registry handlers (kinds 1 to 4) of a type written as one JSON object.
//
// The handlers open (or enter) the object node, named by the optional name when it
// is engaged and by the archive otherwise ("value0", "value1", ... inside an
// object, no name inside an array), let Members write or read the type's members
// inside it, and close (or leave) the node. They keep no state and catch nothing:
// the archive's and the members' exceptions reach the caller unchanged.
//
// Members provides:
//   template <class Archive> static void members(Archive&, T&)  the members, in the open node
//   static T defaultValue()                                      what an unusable variant writes
//                                                                and what a variant read starts from

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/core/serialization/SerializerTypes.h"

#include <QMetaType>
#include <QVariant>

namespace vexo {
namespace serialization {
namespace details {

template <typename T, typename Members>
class ObjectNodeHandlers
{
public:
    // Kind 1: writes the value at `value` as one object.
    static void write(cereal::JSONOutputArchive& archive, void const* value, OptionalName name)
    {
        writeObject(archive, *static_cast<T const*>(value), name);
    }

    // Kind 2: reads the object into the value at `value`, in place: members the
    // object lacks are left to Members. A value that is no object fails with
    // "... IsObject()"; a missing named member with cereal's "provided NVP" text.
    static void read(cereal::JSONInputArchive& archive, void* value, OptionalName name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive.startNode();
        Members::members(archive, *static_cast<T*>(value));
        archive.finishNode();
    }

    // Kind 3: writes the value the variant holds, or the one Qt converts it to; any
    // other variant, an invalid one included, is written as the default value.
    static void qwrite(cereal::JSONOutputArchive& archive, QVariant const& variant, OptionalName name)
    {
        const int id = qMetaTypeId<T>();
        if (variant.userType() == id) {
            writeObject(archive, *static_cast<T const*>(variant.constData()), name);
            return;
        }
        QVariant converted(variant);
        if (variant.isValid() && converted.convert(id) && converted.userType() == id)
            writeObject(archive, *static_cast<T const*>(converted.constData()), name);
        else
            writeObject(archive, Members::defaultValue(), name);
    }

    // Kind 4: reads a value, starting from the default, and stores it in the variant
    // whatever the variant held before. When reading fails the variant is left as it was.
    static void qread(cereal::JSONInputArchive& archive, QVariant& variant, OptionalName name)
    {
        T value = Members::defaultValue();
        read(archive, &value, name);
        qMetaTypeId<T>();
        variant.setValue(value);
    }

private:
    static void writeObject(cereal::JSONOutputArchive& archive, T const& value, OptionalName const& name)
    {
        if (name)
            archive.setNextName(name->c_str());
        archive.startNode();
        // Member writers bind non-const references, but writing only reads them.
        Members::members(archive, const_cast<T&>(value));
        archive.finishNode();
    }
};

} // namespace details
} // namespace serialization
} // namespace vexo
