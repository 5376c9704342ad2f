#pragma once

// Helpers of the shared record tests: run the handlers registered in
// DTOSerializers under a key on small JSON documents, and look at what they
// wrote (member names in document order, the text) or read.

#include <cereal/archives/json.hpp>

#include "host/core/serialization/DTOSerializers.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QVariant>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace recordtest {

using vexo::serialization::DTOSerializers;
using vexo::serialization::OptionalName;

inline OptionalName valueName()
{
    return std::string("value");
}

// Kind 1 of `key` on the record at `record`, in a fresh document.
inline std::string writePointer(const std::string& key, const void* record, OptionalName name = valueName())
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        DTOSerializers::serializers.at(key)(archive, record, name);
    }
    return os.str();
}

// Kind 2 of `key` from `json` into the record at `record`.
inline void readPointer(const std::string& key, const std::string& json, void* record,
                        OptionalName name = valueName())
{
    std::istringstream is(json);
    cereal::JSONInputArchive archive(is);
    DTOSerializers::deserializers.at(key)(archive, record, name);
}

// Kind 3 of `key` on `variant`.
inline std::string writeVariant(const std::string& key, const QVariant& variant, OptionalName name = valueName())
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        DTOSerializers::qserializers.at(key)(archive, variant, name);
    }
    return os.str();
}

// Kind 4 of `key` from `json` into `variant`.
inline void readVariant(const std::string& key, const std::string& json, QVariant& variant,
                        OptionalName name = valueName())
{
    std::istringstream is(json);
    cereal::JSONInputArchive archive(is);
    DTOSerializers::qdeserializers.at(key)(archive, variant, name);
}

// Typed forms of kinds 1 and 2.
template <typename T>
std::string write(const std::string& key, const T& record)
{
    return writePointer(key, &record);
}

template <typename T>
T read(const std::string& key, const std::string& json, T start = T{})
{
    readPointer(key, json, &start);
    return start;
}

// The JSON document of a record under "value": {"value": <object>}.
inline std::string doc(const std::string& object)
{
    return "{\"value\": " + object + "}";
}

// The member names of the object at `path` (members of the root, one after the
// other) in document order; empty when there is no such object.
inline std::vector<std::string> memberNames(const std::string& json, std::vector<std::string> path = {"value"})
{
    rapidjson::Document document;
    document.Parse(json.c_str());
    std::vector<std::string> names;
    if (document.HasParseError() || !document.IsObject())
        return names;
    const rapidjson::Value* node = &document;
    for (const std::string& step : path) {
        if (!node->IsObject() || !node->HasMember(step.c_str()))
            return names;
        node = &(*node)[step.c_str()];
    }
    if (!node->IsObject())
        return names;
    for (auto it = node->MemberBegin(); it != node->MemberEnd(); ++it)
        names.emplace_back(it->name.GetString(), it->name.GetStringLength());
    return names;
}

// The JSON value at `path` (members of the root, one after the other), written
// compactly; "<absent>" when there is no such member.
inline std::string valueText(const std::string& json, const std::vector<std::string>& path)
{
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (document.HasParseError())
        return "<unparsed>";
    const rapidjson::Value* node = &document;
    for (const std::string& step : path) {
        if (!node->IsObject() || !node->HasMember(step.c_str()))
            return "<absent>";
        node = &(*node)[step.c_str()];
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    node->Accept(writer);
    return buffer.GetString();
}

// The message of what `action` throws, or "no failure".
inline std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

} // namespace recordtest
