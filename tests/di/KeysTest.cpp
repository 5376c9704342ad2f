/*
 * Checks the identity values the injector keys its bindings on. TypeId copies of one type compare
 * equal, and a type local to one translation unit stays apart from a local type with the same
 * spelling in another unit. On libstdc++, made-up type_info records compare by their name text,
 * unless the name is marked local with a leading '*', in which case the address of the text
 * decides. Compile-time checks pin how Key maps a requested type onto one Named key type and its
 * pointer type. BindingKey tests show that the empty name and unnamed() are separate keys, that
 * unnamed() is one string object across threads, and that a static tag makes its own key.
 */
#include "DiTestSupport.h"

#include "di/BindingKey.h"
#include "di/TypeId.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>
#include <vector>

// Defined in KeysOtherUnit.cpp, where it returns the TypeId of that unit's own anonymous-namespace
// LocalType.
ioc::internal::TypeId otherUnitLocalTypeId();

namespace {

using ioc::internal::TypeId;
using ioc::internal::typeIdOf;

// Lives in this unit's anonymous namespace, so it is a different type from the LocalType of the
// same spelling in KeysOtherUnit.cpp.
struct LocalType {};
using PlainA = ioc::Named<ditest::IA>;
using ProxyA = ioc::Named<ditest::IA, ditest::ProxyTag>;

// A bare interface maps to the Named key with the Unnamed tag, so plain requests share one key
// type.
static_assert(std::is_same_v<ioc::internal::Key<ditest::IA>::Type, ioc::Named<ditest::IA, ioc::Unnamed>>);
// A reference strips down to the same key as the bare type, so requests for IA and IA& look up one
// binding.
static_assert(std::is_same_v<ioc::internal::Key<ditest::IA&>::Type, ioc::Named<ditest::IA, ioc::Unnamed>>);
// A type that is already a Named key passes through unchanged and keeps its tag.
static_assert(std::is_same_v<ioc::internal::Key<ioc::Named<ditest::IA, ditest::ProxyTag>>::Type,
                             ioc::Named<ditest::IA, ditest::ProxyTag>>);
// Ptr of a Named key is a shared_ptr to the wrapped interface, not to the Named wrapper.
static_assert(std::is_same_v<ioc::internal::Key<ioc::Named<ditest::IA, ditest::ProxyTag>>::Ptr,
                             std::shared_ptr<ditest::IA>>);

TEST(TypeIdentity, CopiesAndRecordsOfOneTypeAreEqual)
{
    TypeId id = typeIdOf<ditest::IA>();
    TypeId copy = id;
    EXPECT_TRUE(copy == id);
    // Neither copy orders before the other, so an ordered container treats the two as one key.
    EXPECT_FALSE(copy < id);
    EXPECT_FALSE(id < copy);
    // PlainA and ProxyA differ only by their tag, yet they are distinct types and so get distinct
    // ids.
    EXPECT_TRUE(typeIdOf<PlainA>() != typeIdOf<ProxyA>());
}

TEST(TypeIdentity, TypesLocalToOneUnitAreEqualOnlyToThemselves)
{
    TypeId here = typeIdOf<LocalType>();
    TypeId there = otherUnitLocalTypeId();
    EXPECT_FALSE(here == there);
    // Ordered one way or the other, never both.
    EXPECT_NE(here < there, there < here);
    // A local name (leading '*') orders before an ordinary one starting above '*'.
    EXPECT_TRUE(here < typeIdOf<ditest::IA>());
    // The reverse check shows the order is strict for this pair: IA never also precedes the local
    // type.
    EXPECT_FALSE(typeIdOf<ditest::IA>() < here);
}

#if defined(__GLIBCXX__)
// Type-information records made up with chosen names, as two libraries each
// carry their own record for one type.
struct MadeUpRecord : std::type_info {
    // Uses the libstdc++ type_info constructor that takes the name text, so each record reports
    // exactly the chosen string.
    explicit MadeUpRecord(const char* name) : std::type_info(name) {}
};

TEST(TypeIdentity, RecordsCompareByNameTextUnlessLocal)
{
    // The arrays are separate but hold equal text. The plain pair must therefore compare equal by
    // content, while the local pair sits at different addresses and must not.
    static const char textOne[] = "3Foo";
    static const char textTwo[] = "3Foo";
    static const char localOne[] = "*3Foo";
    static const char localTwo[] = "*3Foo";
    MadeUpRecord fooA(textOne), fooB(textTwo), localA(localOne), localB(localTwo);
    MadeUpRecord bar("3Bar");

    EXPECT_TRUE(TypeId(fooA) == TypeId(fooB));
    EXPECT_FALSE(TypeId(fooA) < TypeId(fooB));
    EXPECT_FALSE(TypeId(fooB) < TypeId(fooA));

    EXPECT_FALSE(TypeId(localA) == TypeId(localB));
    EXPECT_TRUE(TypeId(localA) == TypeId(localA));
    // Local records order by the address of their name text, so the expected answer is read from
    // the arrays' actual addresses rather than fixed in the test.
    const bool aFirst = static_cast<const void*>(localOne) < static_cast<const void*>(localTwo);
    EXPECT_EQ(TypeId(localA) < TypeId(localB), aFirst);
    EXPECT_EQ(TypeId(localB) < TypeId(localA), !aFirst);

    // '*' sorts below the digit '3', so a local name precedes a plain one. In the same way, "3Bar"
    // precedes "3Foo" by text.
    EXPECT_TRUE(TypeId(localA) < TypeId(fooA));
    EXPECT_TRUE(TypeId(bar) < TypeId(fooA));

    // A plain name and the same name marked local: unequal from either side, as the
    // order has them (one before the other).
    EXPECT_FALSE(TypeId(fooA) == TypeId(localA));
    EXPECT_FALSE(TypeId(localA) == TypeId(fooA));
    EXPECT_TRUE(TypeId(fooA) != TypeId(localA));
    EXPECT_TRUE(TypeId(localA) != TypeId(fooA));
    EXPECT_NE(TypeId(fooA) < TypeId(localA), TypeId(localA) < TypeId(fooA));
}
#endif

TEST(BindingKeys, TheEmptyNameIsAnotherKeyOrderedFirst)
{
    // The empty string is a name in its own right, distinct from unnamed(), and it orders before
    // unnamed().
    ioc::internal::BindingKey empty(typeIdOf<ioc::Named<ditest::IA>>(), "");
    ioc::internal::BindingKey unnamed(typeIdOf<ioc::Named<ditest::IA>>(), ioc::unnamed());
    EXPECT_TRUE(empty < unnamed);
    EXPECT_FALSE(unnamed < empty);
    // Both keys survive as separate entries in a Path, so neither is treated as a duplicate of the
    // other.
    ioc::internal::Path path{empty, unnamed};
    EXPECT_EQ(path.size(), 2u);
}

TEST(BindingKeys, UnnamedIsOneStringEvenUnderConcurrentFirstUse)
{
    // Each thread records the address it got on first use. All eight must match the address seen
    // afterwards, so racing callers still share one string.
    std::vector<const std::string*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &ioc::unnamed(); });
    for (auto& t : threads)
        t.join();
    for (const auto* s : seen)
        EXPECT_EQ(s, &ioc::unnamed());
    EXPECT_EQ(ioc::unnamed(), "unnamed");
}

struct Impl : ditest::IA {};

TEST(BindingKeys, AStaticTagMakesAnotherKey)
{
    // Only the ProxyTag key is bound. A plain IA request therefore fails with the exception typed
    // by PlainA, which shows the tag is part of the key.
    auto proxyOnly = ditest::makeRoot([](ioc::Binder& b) {
        b.bind<ditest::IA>().named<ditest::ProxyTag>().in<ioc::SingletonScope>().to<Impl()>();
    });
    EXPECT_TRUE(proxyOnly->get<ProxyA>());
    EXPECT_THROW(proxyOnly->get<ditest::IA>(), ioc::UnboundExceptionFor<PlainA>);

    // This is the reverse case: only the plain key is bound, so the tagged request is the one
    // reported as unbound.
    auto plainOnly = ditest::makeRoot([](ioc::Binder& b) {
        b.bind<ditest::IA>().in<ioc::SingletonScope>().to<Impl()>();
    });
    EXPECT_TRUE(plainOnly->get<ditest::IA>());
    EXPECT_THROW(plainOnly->get<ProxyA>(), ioc::UnboundExceptionFor<ProxyA>);
}

} // namespace
