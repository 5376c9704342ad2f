/*
 * Checks the registration macros through the Widget, Part and Gadget test types. The names of the
 * generated types and their keys are checked, along with the metatype each registration adds.
 * Gadget goes through a counting registry from a header that two sources include, to show its
 * registration runs once. Last, a library opened at run time re-registers Widget and Part. The
 * marked handler sets write 11 to 14 for the first set and 21 to 24 for the second, which shows
 * which set each map now holds.
 */
#include "tests/registry/mechanism/CountedRegistration.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>
#include <type_traits>

// The program's own registrations in the real DTOSerializers, replaced later by
// the late library.
VEXO_SERIALIZATION_REGISTER(DTOSerializers, FirstHandlers, mechtest, lib, Widget)
VEXO_SERIALIZATION_REGISTER_NESTED(DTOSerializers, FirstHandlers, mechtest, lib, Widget, Part)

using vexo::serialization::CountingRegistry;
using vexo::serialization::DTOSerializers;
using vexo::serialization::EnumSerializers;

namespace {

// Runs all four handlers stored under `key` and returns the four numbers they produce.
std::vector<int> runAll(const std::string& key)
{
    // One entry per handler, in map order: serializer, deserializer, qserializer, qdeserializer.
    std::vector<int> out;
    {
        std::ostringstream os;
        {
            cereal::JSONOutputArchive ar(os);
            // The marked handlers ignore the value pointer and the name, so nullptr and an empty
            // name are enough; the handler writes one unnamed number.
            DTOSerializers::serializers.at(key)(ar, nullptr, {});
        }
        std::istringstream is(os.str());
        cereal::JSONInputArchive in(is);
        int v = 0;
        // The unnamed read takes the first value in the written object, which is the number the
        // handler wrote.
        in(v);
        out.push_back(v);
    }
    {
        // The marked readers ignore the archive, so an empty object is enough input.
        std::istringstream is("{}");
        cereal::JSONInputArchive in(is);
        int v = 0;
        DTOSerializers::deserializers.at(key)(in, &v, {});
        out.push_back(v);
    }
    {
        std::ostringstream os;
        {
            cereal::JSONOutputArchive ar(os);
            DTOSerializers::qserializers.at(key)(ar, QVariant(), {});
        }
        std::istringstream is(os.str());
        cereal::JSONInputArchive in(is);
        int v = 0;
        in(v);
        out.push_back(v);
    }
    {
        std::istringstream is("{}");
        cereal::JSONInputArchive in(is);
        QVariant v;
        DTOSerializers::qdeserializers.at(key)(in, v, {});
        // The variant reader stores an int, so toInt gives back the marker.
        out.push_back(v.toInt());
    }
    return out;
}

} // namespace

TEST(TypeRegistration, NamesFollowTheTypeAndNestedTypesLiveInTheGlobalNamespace)
{
    static_assert(std::is_class<vexo::serialization::details::__mechtest_lib_Widget_reg>::value, "");
    static_assert(std::is_class<::__mechtest_lib_Widget_Part_reg>::value, "");
    // The nested registration type must hold no data members.
    static_assert(std::is_empty<::__mechtest_lib_Widget_Part_reg>::value, "no state");
    EXPECT_EQ(DTOSerializers::serializers.count("mechtest::lib::Widget"), 1u);
    EXPECT_EQ(DTOSerializers::serializers.count("mechtest::lib::Widget::Part"), 1u);
    // Registering a record must not put its key in the enumeration registry.
    EXPECT_EQ(EnumSerializers::serializers.count("mechtest::lib::Widget"), 0u);
}

TEST(TypeRegistration, TwoSourcesIncludingOneRegistrationRunItOnce)
{
    // The same address from both sources means the shared header's registration object exists once
    // in the program.
    EXPECT_EQ(countedInstanceSeenBySecondSource(),
              &vexo::serialization::details::__mechtest_lib_Gadget_reg_instance);
    // Each of the four slots was assigned exactly once, although two sources include the
    // registration.
    EXPECT_EQ(CountingRegistry::serializers.assignments, 1);
    EXPECT_EQ(CountingRegistry::deserializers.assignments, 1);
    EXPECT_EQ(CountingRegistry::qserializers.assignments, 1);
    EXPECT_EQ(CountingRegistry::qdeserializers.assignments, 1);
    EXPECT_EQ(CountingRegistry::qdeserializers.entries.count("mechtest::lib::Gadget"), 1u);
}

// The Qt metatype exists as soon as the type is registered, under the key, before
// any handler or variant of the type has been used.
TEST(TypeRegistration, QtMetatypeIsRegisteredWithTheRegistration)
{
    for (const char* key : {"mechtest::lib::Widget", "mechtest::lib::Widget::Part"}) {
        const int id = QMetaType::type(key);
        ASSERT_NE(id, QMetaType::UnknownType) << key;
        // The metatype's name is the registry key itself, so both lookups use the same string.
        EXPECT_STREQ(QMetaType::typeName(id), key);
    }
}

TEST(TypeRegistration, ALaterRegistrationReplacesAllFourHandlers)
{
    // These must run before the library is opened, because after dlopen the maps hold the second
    // set for the rest of the process.
    EXPECT_EQ(runAll("mechtest::lib::Widget"), (std::vector<int>{11, 12, 13, 14}));
    EXPECT_EQ(runAll("mechtest::lib::Widget::Part"), (std::vector<int>{11, 12, 13, 14}));

    // RTLD_NOW resolves the library's symbols at load time, so its registrations run during
    // dlopen.
    void* late = dlopen(LATE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(late, nullptr) << dlerror();
    EXPECT_EQ(runAll("mechtest::lib::Widget"), (std::vector<int>{21, 22, 23, 24}));
    EXPECT_EQ(runAll("mechtest::lib::Widget::Part"), (std::vector<int>{21, 22, 23, 24}));
    // The second registration overwrote the key in place rather than adding a second entry.
    EXPECT_EQ(DTOSerializers::serializers.count("mechtest::lib::Widget"), 1u);
    // The late library is deliberately left loaded: its handlers are in the maps.
}
