// The plug-in is never unmapped, so the handlers it stored stay callable after
// the host asks to unload it, and a second load finds the same library.

#include <cereal/archives/json.hpp>

#include "host/core/serialization/EnumSerializers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <sstream>

using vexo::serialization::EnumSerializers;

TEST(PluginUnload, HandlersStayCallableAfterUnload)
{
    const std::string key = "vantor::common::DatabaseType";
    ASSERT_EQ(EnumSerializers::serializers.count(key), 0u);

    void* plugin = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    ASSERT_EQ(EnumSerializers::serializers.count(key), 1u);

    // The library itself is marked never to be unloaded, whatever else it holds.
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(plugin, RTLD_DI_LINKMAP, &map), 0);
    bool noDelete = false;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_FLAGS_1)
            noDelete = entry->d_un.d_val & DF_1_NODELETE;
    }
    EXPECT_TRUE(noDelete);

    EXPECT_EQ(dlclose(plugin), 0);

    // Still mapped.
    void* again = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    EXPECT_NE(again, nullptr);
    if (again)
        dlclose(again);

    const int mssql = 4;
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os);
        EnumSerializers::serializers.at(key)(archive, &mssql, std::string("value"));
    }
    EXPECT_EQ(os.str(), "{\n    \"value\": \"MSSQL\"\n}");
}
