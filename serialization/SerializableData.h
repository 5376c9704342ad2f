#pragma once

// Records read and write themselves through a field list: one (member name, item)
// pair per field, in declaration order. A record's serialize operation builds the list
// and hands it to setupSerialization, which runs the items stage by stage:
//
//     template <class Archive>
//     void serialize(Archive& archive)
//     {
//         vexo::serialization::SerializableData::setupSerialization(archive, {
//             VEXO_FIELD(Archive, pidValue_),                 // member "pidValue"
//             VEXO_FIELD(Archive, workerOnConstructionId_),   // "workerOnConstructionId"
//         });
//     }
//
// Writing gives one JSON object member per item that writes, in list order. Reading
// follows the document: members in any order, each routed to the first item of its
// name, unknown members skipped, missing members leave their field as it was (an
// optional field empty). setupSerialization neither opens nor closes the record's node.
#include <cereal/archives/json.hpp>
#include <cereal/types/memory.hpp>

#include "serialization/ContainerCodecs.h"
#include "serialization/DatabaseEnumText.h"
#include "serialization/QVariantCodec.h"
#include "serialization/QtValueText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <experimental/optional>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexo {
namespace serialization {

class SerializableData
{
public:
    enum class SerializationStage : std::int32_t {
        Preparation = 0, // nothing read or written; readers of optional fields empty them
        Members = 1,     // the only stage at which items write or read members
        Completion = 2,
        Finalization = 3,
    };

    template <typename Archive>
    using Item = std::function<void(Archive&, char const*, SerializationStage)>;
    template <typename Archive>
    using Field = std::pair<char const*, Item<Archive>>;
    template <typename Archive>
    using FieldList = std::vector<Field<Archive>>;

    // Writing: runs every item at stage 0, 1, 2 and 3, each time in list order.
    template <typename Archive>
    static void setupSerialization(Archive& archive, FieldList<Archive> const& fields);

    // Reading: stage 0 for every item; then the members of the open node in document
    // order, each read by the first item of its name (others skipped); then stages 2
    // and 3 for every item.
    static void setupSerialization(cereal::JSONInputArchive& archive,
                                   FieldList<cereal::JSONInputArchive> const& fields);

    // The item of one field: writes or reads it as the member of the given name in
    // the JSON form of its type. The item refers to the field: use it while the record
    // lives. std::experimental::optional fields are written only when they hold a value
    // and are emptied at stage 0 of a read.
    template <typename Archive, typename T>
    static Item<Archive> serializeItem(T& field);

    // Writes the field only when `condition` holds at stage 1; on reading it is the
    // plain item of the field (the condition is not consulted).
    template <typename Archive, typename T>
    static Item<Archive> serializeOptionalIf(T& field, std::function<bool()> condition);

private:
    static void runStage(cereal::JSONInputArchive& archive,
                         FieldList<cereal::JSONInputArchive> const& fields,
                         SerializationStage stage);
    static void skipMember(cereal::JSONInputArchive& archive);
};

namespace detail {

template <typename Archive>
constexpr bool isOutputArchive = std::is_base_of<cereal::detail::OutputArchiveBase, Archive>::value;

// The JSON work of one field kind at one stage.
template <typename T, typename Enable = void>
struct ItemCodec
{
    template <typename Archive>
    static void process(Archive& archive, T& field, char const* name, SerializableData::SerializationStage stage)
    {
        if (stage == SerializableData::SerializationStage::Members)
            archive(cereal::make_nvp(name, field));
    }
};

// Floating point: JSON has no NaN or infinity, so such a value is written as null.
template <typename T>
struct ItemCodec<T, std::enable_if_t<std::is_floating_point<T>::value>>
{
    static void process(cereal::JSONOutputArchive& archive, T& field, char const* name,
                        SerializableData::SerializationStage stage)
    {
        if (stage != SerializableData::SerializationStage::Members)
            return;
        if (std::isfinite(field)) {
            archive(cereal::make_nvp(name, field));
        } else {
            archive.setNextName(name);
            archive.writeName();
            archive.saveValue(nullptr);
        }
    }

    static void process(cereal::JSONInputArchive& archive, T& field, char const* name,
                        SerializableData::SerializationStage stage)
    {
        if (stage == SerializableData::SerializationStage::Members)
            archive(cereal::make_nvp(name, field));
    }
};

template <typename T>
struct ItemCodec<std::experimental::optional<T>>
{
    static void process(cereal::JSONOutputArchive& archive, std::experimental::optional<T>& field,
                        char const* name, SerializableData::SerializationStage stage)
    {
        if (stage == SerializableData::SerializationStage::Members && field)
            ItemCodec<T>::process(archive, *field, name, stage);
    }

    static void process(cereal::JSONInputArchive& archive, std::experimental::optional<T>& field,
                        char const* name, SerializableData::SerializationStage stage)
    {
        if (stage == SerializableData::SerializationStage::Preparation) {
            field = std::experimental::nullopt;
        } else if (stage == SerializableData::SerializationStage::Members) {
            T value{};
            ItemCodec<T>::process(archive, value, name, stage);
            field = std::move(value);
        }
    }
};

// The member name of a field identifier: the identifier less one trailing underscore.
template <std::size_t N>
struct MemberName
{
    char text[N] = {};

    constexpr explicit MemberName(char const (&identifier)[N])
    {
        std::size_t length = N - 1;
        if (length > 0 && identifier[length - 1] == '_')
            --length;
        for (std::size_t i = 0; i < length; ++i)
            text[i] = identifier[i];
    }
};

} // namespace detail

template <typename Archive>
void SerializableData::setupSerialization(Archive& archive, FieldList<Archive> const& fields)
{
    for (SerializationStage stage : {SerializationStage::Preparation, SerializationStage::Members,
                                     SerializationStage::Completion, SerializationStage::Finalization}) {
        for (Field<Archive> const& field : fields) {
            if (!field.second)
                throw std::bad_function_call();
            field.second(archive, field.first, stage);
        }
    }
}

template <typename Archive, typename T>
SerializableData::Item<Archive> SerializableData::serializeItem(T& field)
{
    return [&field](Archive& archive, char const* name, SerializationStage stage) {
        detail::ItemCodec<T>::process(archive, field, name, stage);
    };
}

template <typename Archive, typename T>
SerializableData::Item<Archive> SerializableData::serializeOptionalIf(T& field, std::function<bool()> condition)
{
    if (!detail::isOutputArchive<Archive>)
        return serializeItem<Archive>(field);
    return [&field, condition](Archive& archive, char const* name, SerializationStage stage) {
        if (stage != SerializationStage::Members)
            return;
        if (!condition)
            throw std::bad_function_call();
        if (condition())
            detail::ItemCodec<T>::process(archive, field, name, stage);
    };
}

} // namespace serialization
} // namespace vexo

// The member name of a field identifier, as a text that lives as long as the program.
#define VEXO_MEMBER_NAME(field)                                                                        \
    ([]() -> char const* {                                                                              \
        static constexpr ::vexo::serialization::detail::MemberName<sizeof(#field)> memberName_(#field); \
        return memberName_.text;                                                                        \
    }())

// One entry of a record's field list: the field's member name and its item.
#define VEXO_FIELD(Archive, field)                                                             \
    ::vexo::serialization::SerializableData::Field<Archive>(                                   \
        VEXO_MEMBER_NAME(field), ::vexo::serialization::SerializableData::serializeItem<Archive>(field))
