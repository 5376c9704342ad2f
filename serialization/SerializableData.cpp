/*
 * Reads a record's JSON object member by member from a cereal input archive, routing each member
 * to the item of the same name in the field list and running the items' preparation, completion
 * and finalization stages around that loop. The writing path stays in the header's template; only
 * reading needs a name lookup, because the document rather than the list decides the member order.
 */
#include "serialization/SerializableData.h"

#include "host/core/serialization/JsonCursor.h"

#include <cstring>
#include <string>

namespace vexo {
namespace serialization {

void SerializableData::runStage(cereal::JSONInputArchive& archive,
                                FieldList<cereal::JSONInputArchive> const& fields,
                                SerializationStage stage)
{
    for (Field<cereal::JSONInputArchive> const& field : fields) {
        // An empty item throws here, after the items before it in the list have already run this
        // stage.
        if (!field.second)
            throw std::bad_function_call();
        field.second(archive, field.first, stage);
    }
}

void SerializableData::setupSerialization(cereal::JSONInputArchive& archive,
                                          FieldList<cereal::JSONInputArchive> const& fields)
{
    runStage(archive, fields, SerializationStage::Preparation);
    // getNodeName gives the name of the next unread member of the open node, and null once none is
    // left, which ends the loop.
    while (char const* memberName = archive.getNodeName()) {
        const Field<cereal::JSONInputArchive>* match = nullptr;
        for (Field<cereal::JSONInputArchive> const& field : fields) {
            // Names compare by content, so when a list holds one name twice, that member is read
            // only through the first item of that name.
            if (std::strcmp(field.first, memberName) == 0) {
                match = &field;
                break;
            }
        }
        if (!match) {
            skipMember(archive);
            continue;
        }
        if (!match->second)
            throw std::bad_function_call();
        match->second(archive, memberName, SerializationStage::Members);
        // An item that read nothing must not hold the reading on one member for ever.
        if (archive.getNodeName() == memberName)
            skipMember(archive);
    }
    runStage(archive, fields, SerializationStage::Completion);
    runStage(archive, fields, SerializationStage::Finalization);
}

// Moves past the current member without reading its value, whatever its kind.
void SerializableData::skipMember(cereal::JSONInputArchive& archive)
{
    skipJsonValue(archive);
}

} // namespace serialization
} // namespace vexo
