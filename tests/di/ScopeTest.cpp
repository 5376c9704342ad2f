/*
 * Tests where scoped instances are built and cached. A NoScope binding builds on every request. A
 * SingletonScope binding builds once and caches the instance at the nearest injector in the chain
 * whose scope is SingletonScope: children of another scope share their base's instance, while a
 * nested singleton injector keeps its own. If the chain has no injector of the scope, the request
 * throws OutOfScopeException and builds nothing. The cache stores empty results, stores nothing
 * after a failed construction, and is keyed by key type; eagerlyInject fills it ahead of requests,
 * running the dependency check before the scope search.
 */
#include "DiTestSupport.h"

#include "di/ProviderBinding.h"

#include <gtest/gtest.h>

namespace {

using namespace ditest;
using ioc::Binder;
using ioc::Injector;
using ioc::NoScope;
using ioc::SingletonScope;
using PlainA = ioc::Named<IA>;
using ProxyA = ioc::Named<IA, ProxyTag>;

struct AImpl : IA, Counted<AImpl> {};
struct BImpl : IB, Counted<BImpl> {};
// Depends on IB, which lets the eager test show the unbound check on a table with no bindings.
struct A_B : IA {
    explicit A_B(std::shared_ptr<IB>) {}
};

// The constructor throws while failures is above zero and counts it down, so exactly the first n
// constructions fail.
struct FailingOnce : IA, Counted<FailingOnce> {
    static inline int failures = 0;
    FailingOnce()
    {
        if (failures > 0) {
            --failures;
            throw std::runtime_error("not yet");
        }
    }
};

void bindSingletonA(Binder& b) { b.bind<IA>().in<SingletonScope>().to<AImpl()>(); }

TEST(Scopes, NoScopeBuildsANewInstanceEveryTime)
{
    auto injector = makeRoot([](Binder& b) { b.bind<IA>().in<NoScope>().to<AImpl()>(); });
    const int before = AImpl::constructed;
    auto first = injector->get<IA>();
    auto second = injector->get<IA>();
    EXPECT_NE(first, second);
    EXPECT_EQ(AImpl::constructed, before + 2);
}

TEST(Scopes, ASingletonIsBuiltOncePerScopeInjector)
{
    auto injector = makeRoot(bindSingletonA);
    const int before = AImpl::constructed;
    auto first = injector->get<IA>();
    EXPECT_EQ(injector->get<IA>(), first);
    EXPECT_EQ(AImpl::constructed, before + 1);
}

TEST(Scopes, ASingletonRequestedThroughChildrenIsCachedAtTheirSingletonBase)
{
    auto table = makeTable();
    {
        // The braces end the Binder's life before any injector is created over the table.
        Binder binder(*table);
        bindSingletonA(binder);
    }
    // base is the only SingletonScope injector. The two RequestScope children pass nullptr for the
    // table and are resolved with base as their parent.
    auto base = Injector::create<SingletonScope>(nullptr, table);
    auto left = Injector::create<RequestScope>(base, nullptr);
    auto right = Injector::create<RequestScope>(base, nullptr);
    const int before = AImpl::constructed;

    // The first request comes through left, yet the instance is cached at base. Base and right
    // then get it back without a second build.
    auto a = left->get<IA>();
    EXPECT_EQ(base->get<IA>(), a);
    EXPECT_EQ(right->get<IA>(), a);
    EXPECT_EQ(AImpl::constructed, before + 1);
}

TEST(Scopes, TheNearestInjectorWithTheScopeHoldsTheInstance)
{
    auto table = makeTable();
    {
        Binder binder(*table);
        bindSingletonA(binder);
    }
    auto base = Injector::create<SingletonScope>(nullptr, table);
    // child is itself a SingletonScope injector, so it is the nearest one for its own requests and
    // caches an instance apart from base's.
    auto child = Injector::create<SingletonScope>(base, nullptr);
    auto viaChild = child->get<IA>();
    auto viaBase = base->get<IA>();
    EXPECT_NE(viaChild, viaBase);
    EXPECT_EQ(child->get<IA>(), viaChild);
}

TEST(Scopes, WithoutAnInjectorOfTheScopeNothingIsBuilt)
{
    auto table = makeTable();
    {
        Binder binder(*table);
        bindSingletonA(binder);
    }
    // A lone RequestScope injector: the search for a SingletonScope injector finds none, and the
    // count shows no AImpl is built before the throw.
    auto injector = Injector::create<RequestScope>(nullptr, table);
    const int before = AImpl::constructed;
    try {
        injector->get<IA>();
        FAIL() << "expected out of scope";
    } catch (const ioc::OutOfScopeException& e) {
        EXPECT_STREQ(e.what(), "Out of dependency scope.");
    }
    EXPECT_EQ(AImpl::constructed, before);
}

TEST(Scopes, KeysApartByTagHaveTheirOwnLinesAndNamesOfOneTypeShareOne)
{
    std::shared_ptr<Table> table;
    auto injector = makeRoot(
        [](Binder& b) {
            bindSingletonA(b);
            b.bind<IA>().named<ProxyTag>().in<SingletonScope>().to<AImpl()>();
        },
        &table);
    // A third binding for the same key type PlainA, under the name "second", is put straight into
    // the table.
    auto second = std::make_shared<ioc::internal::NewBinding<PlainA, SingletonScope, AImpl()>>();
    second->setName("second");
    table->put(second);

    auto plain = injector->get<IA>();
    auto proxy = injector->get<ProxyA>();
    // Both use the same interface but different tags, so each key type has its own cache entry and
    // gets its own AImpl.
    EXPECT_NE(plain, proxy);
    // The cache line is keyed by the key type alone: the other name gets the same one.
    EXPECT_EQ(injector->get<IA>("second"), plain);
}

struct NullProvider : ioc::Provider<IA> {
    static inline int calls = 0;
    std::shared_ptr<IA> get() override
    {
        ++calls;
        return nullptr;
    }
};

TEST(Scopes, AnEmptyResultOfAScopedBindingIsCachedLikeAnyOther)
{
    std::shared_ptr<Table> table;
    // Binds Provider<IA> to NullProvider. The ProviderBinding added next makes IA a singleton that
    // is fetched through that provider.
    auto injector = makeRoot([](Binder& b) { b.bind<ioc::Provider<IA>>().to<NullProvider()>(); }, &table);
    table->put(std::make_shared<ioc::internal::ProviderBinding<PlainA, SingletonScope,
                                                               ioc::Named<ioc::Provider<IA>>>>());
    NullProvider::calls = 0;
    EXPECT_FALSE(injector->get<IA>());
    EXPECT_FALSE(injector->get<IA>());
    // One call served two requests: the empty pointer was stored and reused, not treated as a
    // cache miss.
    EXPECT_EQ(NullProvider::calls, 1);
}

TEST(Scopes, AFailedConstructionCachesNothing)
{
    auto injector = makeRoot([](Binder& b) { b.bind<IA>().in<SingletonScope>().to<FailingOnce()>(); });
    FailingOnce::failures = 1;
    // With failures set to 1, only the first construction throws. The second request builds an
    // instance and the third gets that cached one, so the failure left no entry.
    EXPECT_THROW(injector->get<IA>(), std::runtime_error);
    auto a = injector->get<IA>();
    ASSERT_TRUE(a);
    EXPECT_EQ(injector->get<IA>(), a);
}

TEST(Scopes, EagerInjection)
{
    std::shared_ptr<Table> table;
    auto injector = makeRoot(
        [](Binder& b) {
            bindSingletonA(b);
            b.bind<IB>().in<NoScope>().to<BImpl()>();
        },
        &table);

    // No scope: no effect at all.
    auto noScope = table->getProvidingBinding<ioc::Named<IB>>(ioc::unnamed());
    const int bBefore = BImpl::constructed;
    // The binding is passed in together with the injector; with NoScope the count shows nothing is
    // built.
    noScope->eagerlyInject(noScope, injector);
    EXPECT_EQ(BImpl::constructed, bBefore);

    // Scoped: built and cached once; a later request and a second eager pass build nothing.
    auto singleton = table->getProvidingBinding<PlainA>(ioc::unnamed());
    const int aBefore = AImpl::constructed;
    singleton->eagerlyInject(singleton, injector);
    EXPECT_EQ(AImpl::constructed, aBefore + 1);
    // The second pass finds the cached instance, so the count stays one above the baseline.
    singleton->eagerlyInject(singleton, injector);
    EXPECT_TRUE(injector->get<IA>());
    EXPECT_EQ(AImpl::constructed, aBefore + 1);

    // No injector of the scope: the check runs first, then the scope search fails.
    auto outside = Injector::create<RequestScope>(nullptr, table);
    // outside's table holds the bindings, but the chain has no SingletonScope injector.
    EXPECT_THROW(singleton->eagerlyInject(singleton, outside), ioc::OutOfScopeException);
    auto emptyTable = makeTable();
    // This binding is made outside any table and needs IB, which is unbound. On a bare
    // RequestScope injector its dependency check throws the unbound exception, not
    // OutOfScopeException.
    auto withUnbound = std::make_shared<ioc::internal::NewBinding<PlainA, SingletonScope, A_B(IB&)>>();
    auto bare = Injector::create<RequestScope>(nullptr, emptyTable);
    EXPECT_THROW(withUnbound->eagerlyInject(withUnbound, bare), ioc::UnboundExceptionFor<ioc::Named<IB>>);
}

} // namespace
