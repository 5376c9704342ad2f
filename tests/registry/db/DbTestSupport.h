#pragma once

// Helpers of the database column registration tests: run a handler that the
// plug-in registered in DTOSerializers on a small JSON document, and look at the
// result as parsed JSON. The tests include no registration header, so every
// handler they reach is the plug-in's.

#include <cereal/archives/json.hpp>

#include "host/core/dbtypes/ColumnTypes.h"
#include "host/core/serialization/DTOSerializers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace dbtest {

using vexo::serialization::DTOSerializers;
using vexo::serialization::OptionalName;

inline OptionalName valueName()
{
    return std::string("value");
}

inline QJsonObject parse(const std::string& json)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

// Kind 1 of `key` on the value at `value`, in a fresh document.
inline QJsonObject writePointer(const std::string& key, const void* value, OptionalName name = valueName())
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        DTOSerializers::serializers.at(key)(archive, value, name);
    }
    return parse(os.str());
}

// Kind 2 of `key` from `json` into the value at `value`.
inline void readPointer(const std::string& key, const std::string& json, void* value,
                        OptionalName name = valueName())
{
    std::istringstream is(json);
    cereal::JSONInputArchive archive(is);
    DTOSerializers::deserializers.at(key)(archive, value, name);
}

// Kind 3 of `key` on `variant`, with the name the variant codec passes.
inline std::string writeVariantText(const std::string& key, const QVariant& variant)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        DTOSerializers::qserializers.at(key)(archive, variant, valueName());
    }
    return os.str();
}

inline QJsonValue writeVariant(const std::string& key, const QVariant& variant)
{
    return parse(writeVariantText(key, variant)).value("value");
}

// Kind 4 of `key` from `json` into `variant`, with the name "value".
inline void readVariant(const std::string& key, const std::string& json, QVariant& variant)
{
    std::istringstream is(json);
    cereal::JSONInputArchive archive(is);
    DTOSerializers::qdeserializers.at(key)(archive, variant, valueName());
}

// What the host's own functions write for a record or an enumeration value as
// the member "value", independently of the registry.
template <class R>
QJsonValue hostRecordJson(R record)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        archive.setNextName("value");
        archive.startNode();
        vantor::db::serialize(archive, record);
        archive.finishNode();
    }
    return parse(os.str()).value("value");
}

template <class E>
QJsonValue hostEnumJson(E value)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        archive(cereal::make_nvp("value", cereal::save_minimal(archive, value)));
    }
    return parse(os.str()).value("value");
}

template <class T>
QJsonValue hostJson(const T& value)
{
    if constexpr (std::is_enum<T>::value)
        return hostEnumJson(value);
    else
        return hostRecordJson(value);
}

// `{"value": <json>}` as text.
inline std::string documentOf(const QJsonValue& value)
{
    QJsonObject object;
    object.insert("value", value);
    return QJsonDocument(object).toJson().toStdString();
}

} // namespace dbtest

// Readable JSON in test failure messages.
inline void PrintTo(const QJsonValue& value, std::ostream* os)
{
    QJsonArray wrapper{value};
    *os << QJsonDocument(wrapper).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QJsonObject& object, std::ostream* os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
