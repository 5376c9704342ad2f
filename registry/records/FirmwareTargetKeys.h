#pragma once

// Map keys of the firmware targets: the member names of a "resourceFiles"
// object are the targets' value names ("Application", "Extension"; "MainCPU",
// "CoCPU"). A member whose name is no value name gives no key and is skipped on
// reading: taking it as the zero target would put a file under a processor it
// was not meant for. The writer names a target value without a name "".

#include "registry/enums/FirmwareTarget.h"
#include "registry/enums/TerminalFirmwareTarget.h"
#include "serialization/ContainerCodecs.h"

#include <string>

namespace vexo {
namespace serialization {

template <typename K>
struct NamedEnumMapKey
{
    static std::string toText(cereal::JSONOutputArchive&, K const& key)
    {
        return details::EnumNameTable<K>::toText(key);
    }

    static bool fromText(cereal::JSONInputArchive&, std::string const& text, K& key)
    {
        const auto value = details::EnumNameTable<K>::fromText(text);
        if (!value)
            return false;
        key = *value;
        return true;
    }
};

template <>
struct MapKey<vantor::common::FirmwareTarget> : NamedEnumMapKey<vantor::common::FirmwareTarget>
{
};

template <>
struct MapKey<vantor::common::TerminalFirmwareTarget> : NamedEnumMapKey<vantor::common::TerminalFirmwareTarget>
{
};

} // namespace serialization
} // namespace vexo
