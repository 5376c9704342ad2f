/*
 * Checks vexo::any. An empty holder reports void. A held value is a copy taken at assignment.
 * any_cast needs the exact stored type and throws bad_any_cast otherwise, while its pointer form
 * returns null instead.
 */
#include "host/core/common/Any.h"

#include <gtest/gtest.h>

#include <QString>
#include <functional>

TEST(Any, EmptyHolderReportsVoidAndRefusesEveryCast)
{
    vexo::any a;
    EXPECT_FALSE(a.has_value());
    EXPECT_EQ(a.type(), typeid(void));
    EXPECT_THROW(vexo::any_cast<int>(a), vexo::bad_any_cast);
}

TEST(Any, HoldsOneCopyAndCastsOnlyToTheExactType)
{
    QString text = "door";
    vexo::any a = text;
    // Changing the source after assignment does not reach the stored copy.
    text = "changed";
    EXPECT_EQ(a.type(), typeid(QString));
    EXPECT_EQ(vexo::any_cast<QString>(a), "door");
    EXPECT_THROW(vexo::any_cast<int>(a), vexo::bad_any_cast);

    vexo::any b = 7;
    // The stored type is int, so long and unsigned are refused with no numeric conversion; a const
    // reference to int is accepted.
    EXPECT_THROW(vexo::any_cast<long>(b), vexo::bad_any_cast);
    EXPECT_THROW(vexo::any_cast<unsigned>(b), vexo::bad_any_cast);
    EXPECT_EQ(vexo::any_cast<int>(b), 7);
    EXPECT_EQ(vexo::any_cast<const int &>(b), 7);
}

TEST(Any, CopiesAreIndependentAndMovesEmptyTheSource)
{
    vexo::any a = QString("a");
    vexo::any copy = a;
    a = 3;
    EXPECT_EQ(vexo::any_cast<QString>(copy), "a");
    EXPECT_EQ(vexo::any_cast<int>(a), 3);

    vexo::any moved = std::move(copy);
    // Moving leaves the source empty.
    EXPECT_FALSE(copy.has_value());
    EXPECT_EQ(vexo::any_cast<QString>(moved), "a");
}

TEST(Any, CarriesAFunction)
{
    std::function<int(int)> twice = [](int x) { return 2 * x; };
    vexo::any a = twice;
    EXPECT_EQ(vexo::any_cast<std::function<int(int)>>(a)(21), 42);
    // The pointer form points at the held object, giving the same address on each call, and gives
    // null for a function of another signature.
    EXPECT_EQ(vexo::any_cast<std::function<int(int)>>(&a), vexo::any_cast<std::function<int(int)>>(&a));
    EXPECT_EQ(vexo::any_cast<std::function<long(int)>>(&a), nullptr);
}
