// A polymorphic type registered in one shared library is written and read
// through a base pointer by another, loaded later with its symbols kept local.

#include "tests/registry/startup/PolyShapes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace polytest {
std::shared_ptr<Shape> makeCircle(int radius);
const void* hostOutputBindingMap();
} // namespace polytest

TEST(PolymorphicTables, OneSetServesEveryLibraryOfTheProcess)
{
    void* user = dlopen(POLY_USER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(user, nullptr) << dlerror();
    using Write = void (*)(const std::shared_ptr<polytest::Shape>*, std::string*);
    using Read = void (*)(const std::string*, std::shared_ptr<polytest::Shape>*);
    using Table = const void* (*)();
    auto write = reinterpret_cast<Write>(dlsym(user, "polyUserWrite"));
    auto read = reinterpret_cast<Read>(dlsym(user, "polyUserRead"));
    auto table = reinterpret_cast<Table>(dlsym(user, "polyUserOutputBindingMap"));
    ASSERT_TRUE(write && read && table);

    EXPECT_EQ(table(), polytest::hostOutputBindingMap());

    const std::shared_ptr<polytest::Shape> circle = polytest::makeCircle(7);
    std::string json;
    write(&circle, &json);
    EXPECT_NE(json.find("\"polymorphic_name\": \"polytest::Circle\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"radius\": 7"), std::string::npos) << json;

    std::shared_ptr<polytest::Shape> back;
    read(&json, &back);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind(), "circle");
    EXPECT_EQ(std::dynamic_pointer_cast<polytest::Circle>(back)->radius, 7);
    // The user library stays loaded: cereal's tables may hold its instantiations.
}
