#pragma once

// The doors through which a whole value becomes JSON text and back. Every writer
// pretty-prints with four spaces (cereal's JSON archive: 324 decimal places), UTF-8.
//
//   serialize(value, name)          {"<name>": <value>}; an empty name gives "value0"
//   deserialize<T>(text, name)      reads the root member <name> (the first member
//                                   when the name is empty)
//   serializeDirectly(record)       the record's members are the root's members; a
//                                   record without members gives "{\n}"
//   deserializeDirectly<T>(text)    reads a record from a text written that way (the
//                                   text, which must be exactly one JSON value, is read
//                                   as the value of a wrapping member)
//
// Reading follows the record rules (members in any order, unknown ones skipped,
// missing ones keep the start value T{}); malformed text and wrong JSON types throw
// cereal::Exception / cereal::RapidJSONException with RapidJSON's assertion text.
#include <cereal/archives/json.hpp>

#include "serialization/InputDocument.h"
#include "serialization/SerializableData.h"

#include <QString>

#include <sstream>
#include <string>
#include <type_traits>

namespace vexo {
namespace serialization {

// The options of every archive that writes text: 324 decimal places, four spaces.
cereal::JSONOutputArchive::Options archiveOptions();
// The whole written text as a QString (UTF-8).
QString textOf(std::ostringstream const& stream);

namespace detail {

// Writes or reads a record's members into the node the archive has open, through the
// record's serialize (or save / load) operation, without a node of its own.
template <typename Archive, typename T>
void processMembers(Archive& archive, T& value)
{
    using namespace cereal::traits;
    if constexpr (has_member_serialize<T, Archive>::value)
        cereal::access::member_serialize(archive, value);
    else if constexpr (has_non_member_serialize<T, Archive>::value)
        serialize(archive, value);
    else if constexpr (isOutputArchive<Archive> && has_member_save<T, Archive>::value)
        cereal::access::member_save(archive, value);
    else if constexpr (isOutputArchive<Archive> && has_non_member_save<T, Archive>::value)
        save(archive, static_cast<T const&>(value));
    else if constexpr (!isOutputArchive<Archive> && has_member_load<T, Archive>::value)
        cereal::access::member_load(archive, value);
    else if constexpr (!isOutputArchive<Archive> && has_non_member_load<T, Archive>::value)
        load(archive, value);
    else
        static_assert(sizeof(T) == 0, "The direct forms need a record with serialize, or save and load");
}

} // namespace detail

template <typename T>
QString serialize(T const& value, QString const& name)
{
    std::ostringstream stream;
    {
        cereal::JSONOutputArchive archive(stream, archiveOptions());
        const std::string memberName = name.toStdString();
        if (!memberName.empty())
            archive.setNextName(memberName.c_str());
        archive(value);
    }
    return textOf(stream);
}

template <typename T>
T deserialize(QString const& text, QString const& name)
{
    InputDocument document(text.toUtf8());
    T value{};
    const std::string memberName = name.toStdString();
    if (!memberName.empty())
        document.archive().setNextName(memberName.c_str());
    document.archive()(value);
    return value;
}

template <typename T>
QString serializeDirectly(T const& value)
{
    std::ostringstream stream;
    {
        cereal::JSONOutputArchive archive(stream, archiveOptions());
        detail::processMembers(archive, const_cast<T&>(value));
    }
    if (stream.tellp() == std::streampos(0))
        return QStringLiteral("{\n}");
    return textOf(stream);
}

template <typename T>
T deserializeDirectly(QString const& text)
{
    InputDocument document(text.toUtf8(), "value0");
    T value{};
    document.archive()(value);
    return value;
}

} // namespace serialization
} // namespace vexo
