#pragma once

#include "host/core/serialization/SerializerTypes.h"

namespace vexo {
namespace serialization {

// Process-wide registry of JSON handlers, keyed by the fully qualified type name.
// The shared enumerations of vantor::common.
// The maps live in the vexo_serialization shared library, so every library of the
// process sees the same four maps.
class EnumSerializers
{
public:
    static SerializerMap<PointerSerializer> serializers;
    static SerializerMap<PointerDeserializer> deserializers;
    static SerializerMap<VariantSerializer> qserializers;
    static SerializerMap<VariantDeserializer> qdeserializers;
};

} // namespace serialization
} // namespace vexo
