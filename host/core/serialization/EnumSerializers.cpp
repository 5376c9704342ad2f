/*
 * Defines EnumSerializers' four static handler maps; they start empty and hold only the entries
 * that are added to them.
 */
#include "host/core/serialization/EnumSerializers.h"

namespace vexo {
namespace serialization {

SerializerMap<PointerSerializer> EnumSerializers::serializers;
SerializerMap<PointerDeserializer> EnumSerializers::deserializers;
SerializerMap<VariantSerializer> EnumSerializers::qserializers;
SerializerMap<VariantDeserializer> EnumSerializers::qdeserializers;

} // namespace serialization
} // namespace vexo
