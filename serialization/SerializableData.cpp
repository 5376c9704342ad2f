#include "serialization/SerializableData.h"

#include <cstring>
#include <string>

namespace vexo {
namespace serialization {

void SerializableData::runStage(cereal::JSONInputArchive& archive,
                                FieldList<cereal::JSONInputArchive> const& fields,
                                SerializationStage stage)
{
    for (Field<cereal::JSONInputArchive> const& field : fields) {
        if (!field.second)
            throw std::bad_function_call();
        field.second(archive, field.first, stage);
    }
}

void SerializableData::setupSerialization(cereal::JSONInputArchive& archive,
                                          FieldList<cereal::JSONInputArchive> const& fields)
{
    runStage(archive, fields, SerializationStage::Preparation);
    while (char const* memberName = archive.getNodeName()) {
        const Field<cereal::JSONInputArchive>* match = nullptr;
        for (Field<cereal::JSONInputArchive> const& field : fields) {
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

// Moves past the current member without using its value. cereal's archive offers no
// way to ask for the kind of a value, so each kind is tried in turn: a failed try
// throws before the archive moves.
void SerializableData::skipMember(cereal::JSONInputArchive& archive)
{
    try {
        std::string text;
        archive.loadValue(text);
        return;
    } catch (cereal::RapidJSONException const&) {
    }
    try {
        double number = 0;
        archive.loadValue(number);
        return;
    } catch (cereal::RapidJSONException const&) {
    }
    try {
        archive.startNode();
    } catch (cereal::RapidJSONException const&) {
        try {
            bool flag = false;
            archive.loadValue(flag);
            return;
        } catch (cereal::RapidJSONException const&) {
        }
        std::nullptr_t null = nullptr;
        archive.loadValue(null);
        return;
    }
    archive.finishNode();
}

} // namespace serialization
} // namespace vexo
