// cereal before anything that may pull in RapidJSON.
#include <cereal/archives/json.hpp>
#include <cereal/types/polymorphic.hpp>

#include "registry/startup/RegistrationStartup.h"

// Every registration of the plug-in, so that all of them have run before this
// source's initialisation counts them.
#include "registry/contract/ContractRegistrations.h"
#include "registry/db/DbColumnRegistrations.h"
#include "registry/enums/SharedEnums.h"
#include "registry/records/SharedRecords.h"

#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"

#include <QtGlobal>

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

bool isDatabaseType(std::string const& key)
{
    return key.compare(0, 12, "vantor::db::") == 0;
}

// The number of keys of one kind in a map.
template <typename Map, typename Select>
int countOf(Map const& map, Select const& select)
{
    int count = 0;
    for (auto const& entry : map)
        count += select(entry.first) ? 1 : 0;
    return count;
}

// The count of a kind when the four maps of the registry agree on it, else -1.
template <typename Registry, typename Select>
int agreedCount(Select const& select)
{
    const int count = countOf(Registry::serializers, select);
    if (countOf(Registry::deserializers, select) != count || countOf(Registry::qserializers, select) != count
        || countOf(Registry::qdeserializers, select) != count)
        return -1;
    return count;
}

RegistrationStartup::Totals checkedTotals()
{
    const RegistrationStartup::Totals totals = RegistrationStartup::registeredTotals();
    const RegistrationStartup::Totals expected = RegistrationStartup::kExpectedTotals;
    if (!(totals == expected)) {
        qCritical("Serialization registries hold %d enumerations, %d records and %d database types at load; "
                  "expected %d, %d and %d",
                  totals.enumerations, totals.records, totals.databaseTypes, expected.enumerations,
                  expected.records, expected.databaseTypes);
    }
    return totals;
}

// Run at load, after the registrations this source includes.
const int polymorphicTablesAtLoad = RegistrationStartup::ensurePolymorphicTables();
const RegistrationStartup::Totals loadTotals = checkedTotals();

} // namespace

RegistrationStartup::Totals RegistrationStartup::registeredTotals()
{
    Totals totals;
    totals.enumerations = agreedCount<EnumSerializers>([](std::string const&) { return true; });
    totals.records = agreedCount<DTOSerializers>([](std::string const& key) { return !isDatabaseType(key); });
    totals.databaseTypes = agreedCount<DTOSerializers>(isDatabaseType);
    return totals;
}

RegistrationStartup::Totals RegistrationStartup::totalsAtLoad()
{
    return loadTotals;
}

} // namespace serialization
} // namespace vexo
