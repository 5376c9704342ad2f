// cereal before anything that may pull in RapidJSON.
#include <cereal/archives/json.hpp>
#include <cereal/types/polymorphic.hpp>

#include "registry/startup/RegistrationStartup.h"

// Registers all shared enumerations at load.
#include "registry/enums/SharedEnums.h"

namespace vexo {
namespace serialization {

int RegistrationStartup::ensurePolymorphicTables()
{
    cereal::detail::StaticObject<cereal::detail::PolymorphicCasters>::getInstance();
    cereal::detail::StaticObject<cereal::detail::OutputBindingMap<cereal::JSONOutputArchive>>::getInstance();
    cereal::detail::StaticObject<cereal::detail::InputBindingMap<cereal::JSONInputArchive>>::getInstance();
    return 3;
}

const void* RegistrationStartup::casterTable()
{
    return &cereal::detail::StaticObject<cereal::detail::PolymorphicCasters>::getInstance();
}

const void* RegistrationStartup::outputBindingMap()
{
    return &cereal::detail::StaticObject<
        cereal::detail::OutputBindingMap<cereal::JSONOutputArchive>>::getInstance();
}

const void* RegistrationStartup::inputBindingMap()
{
    return &cereal::detail::StaticObject<
        cereal::detail::InputBindingMap<cereal::JSONInputArchive>>::getInstance();
}

namespace {
// Runs at load, after the registrations this source includes.
const int polymorphicTablesAtLoad = RegistrationStartup::ensurePolymorphicTables();
} // namespace

} // namespace serialization
} // namespace vexo
