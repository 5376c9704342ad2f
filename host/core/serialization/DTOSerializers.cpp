/*
 * Defines DTOSerializers' four static maps, keyed by type name; each starts empty, and lookups
 * find only the handlers that were inserted.
 */
#include "host/core/serialization/DTOSerializers.h"

namespace vexo {
namespace serialization {

SerializerMap<PointerSerializer> DTOSerializers::serializers;
SerializerMap<PointerDeserializer> DTOSerializers::deserializers;
SerializerMap<VariantSerializer> DTOSerializers::qserializers;
SerializerMap<VariantDeserializer> DTOSerializers::qdeserializers;

} // namespace serialization
} // namespace vexo
