#pragma once

// The frame of every reply of a remote call: {"code": n, "message": text, "data": ...}.
// "code" is always written, first; "message" only when the code is not 0; "data" only
// when the code is 0. Reading takes whichever of the three the text holds, whatever
// the code; a missing member keeps its start value (code 0, a null message, T{}).
#include "serialization/SerializableData.h"

#include <QString>

namespace vantor {
namespace common {

template <typename T>
class MessageEnvelope
{
public:
    MessageEnvelope() = default;
    MessageEnvelope(T value, int resultCode, QString text)
        : code(resultCode)
        , message(std::move(text))
        , data(std::move(value))
    {
    }

    template <typename Archive>
    void serialize(Archive& archive)
    {
        using vexo::serialization::SerializableData;
        SerializableData::setupSerialization(
            archive,
            {{"code", SerializableData::serializeItem<Archive>(code)},
             {"message", SerializableData::serializeOptionalIf<Archive>(message, [this] { return code != 0; })},
             {"data", SerializableData::serializeOptionalIf<Archive>(data, [this] { return code == 0; })}});
    }

    int code = 0;
    QString message;
    T data{};
};

template <>
class MessageEnvelope<void>
{
public:
    MessageEnvelope() = default;
    MessageEnvelope(int resultCode, QString text)
        : code(resultCode)
        , message(std::move(text))
    {
    }

    template <typename Archive>
    void serialize(Archive& archive)
    {
        using vexo::serialization::SerializableData;
        SerializableData::setupSerialization(
            archive,
            {{"code", SerializableData::serializeItem<Archive>(code)},
             {"message", SerializableData::serializeOptionalIf<Archive>(message, [this] { return code != 0; })}});
    }

    int code = 0;
    QString message;
};

} // namespace common
} // namespace vantor
