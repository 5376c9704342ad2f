#pragma once

#include "host/core/serialization/SerializerTypes.h"

namespace vexo {
namespace serialization {

// Process-wide registry of JSON handlers, keyed by the fully qualified type name.
// Records (shared data-transfer records, the plug-in's own records) and every type of the host database.
// The maps live in the vexo_serialization shared library, so every library of the
// process sees the same four maps.
class DTOSerializers
{
public:
    static SerializerMap<PointerSerializer> serializers;
    static SerializerMap<PointerDeserializer> deserializers;
    static SerializerMap<VariantSerializer> qserializers;
    static SerializerMap<VariantDeserializer> qdeserializers;
};

} // namespace serialization
} // namespace vexo
