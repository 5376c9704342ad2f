#pragma once

// Helpers of the shared-enumeration tests: run a registered handler on a small
// JSON document and look at what it wrote or read.

#include <cereal/archives/json.hpp>

#include "host/core/serialization/EnumSerializers.h"

#include <QVariant>

#include <sstream>
#include <string>

namespace enumtest {

using vexo::serialization::EnumSerializers;
using vexo::serialization::OptionalName;

// The text cereal writes for one string member "value" holding `text`.
inline std::string jsonOfValue(const std::string& text)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        archive(cereal::make_nvp("value", text));
    }
    return os.str();
}

// Kind 1 of `key` on the 32-bit value `raw`, under the member name "value".
inline std::string writeRaw(const std::string& key, int raw)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        EnumSerializers::serializers.at(key)(archive, &raw, std::string("value"));
    }
    return os.str();
}

// Kind 2 of `key` from `json` into a value that starts as `start`.
inline int readRaw(const std::string& key, const std::string& json, int start,
                   OptionalName name = std::string("value"))
{
    int raw = start;
    std::istringstream is(json);
    cereal::JSONInputArchive archive(is);
    EnumSerializers::deserializers.at(key)(archive, &raw, name);
    return raw;
}

// Kind 3 of `key` on `variant`, under the member name "value".
inline std::string writeVariant(const std::string& key, const QVariant& variant)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        EnumSerializers::qserializers.at(key)(archive, variant, std::string("value"));
    }
    return os.str();
}

// Kind 4 of `key` from `json` into `variant`.
inline void readVariant(const std::string& key, const std::string& json, QVariant& variant)
{
    std::istringstream is(json);
    cereal::JSONInputArchive archive(is);
    EnumSerializers::qdeserializers.at(key)(archive, variant, std::string("value"));
}

inline std::string doc(const std::string& text)
{
    return "{\"value\": \"" + text + "\"}";
}

} // namespace enumtest
