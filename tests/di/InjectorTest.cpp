/*
 * Tests how injectors answer requests along a chain of bases and how the binding table's lock is
 * taken. A CountingLockFactory given to a table counts each lock created and still alive. This
 * shows one lock per top-level request, released on success, on failure and after a cached answer.
 * Other tests check that the first table on the chain decides whether a key is bound, that a
 * failed construction is retried, and that a request on another injector nests its lock inside the
 * outer one.
 */
#include "DiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ditest;
using ioc::Binder;
using ioc::Injector;
using ioc::SingletonScope;
using PlainA = ioc::Named<IA>;
using ProxyA = ioc::Named<IA, ProxyTag>;

struct BImpl : IB, Counted<BImpl> {};
struct AImpl : IA, Counted<AImpl> {
    explicit AImpl(std::shared_ptr<IB> b) : b(std::move(b)) {}
    std::shared_ptr<IB> b;
};

// Throws while fail is set; being static, the test switches it between requests.
struct FlakyB : IB {
    static inline bool fail = true;
    FlakyB()
    {
        if (fail)
            throw std::runtime_error("flaky dependency");
    }
};

// The base owns the table under a scope that keeps nothing, and the child has no table, so the
// child's request runs through the base's table.
TEST(InjectorRequests, AnInjectorWithoutTableAnswersThroughItsBaseOnBehalfOfTheChild)
{
    auto factory = std::make_shared<CountingLockFactory>("base");
    auto table = makeTable(factory);
    {
        Binder binder(*table);
        binder.bind<IA>().in<SingletonScope>().to<AImpl(IB&)>();
        binder.bind<IB>().to<BImpl()>();
    }
    auto base = Injector::create<RequestScope>(nullptr, table);
    auto child = Injector::create<SingletonScope>(base, nullptr);

    auto a = child->get<IA>();
    ASSERT_TRUE(a);
    // One lock from the base table's factory covers the whole request, IB included, and is
    // released before get returns.
    EXPECT_EQ(factory->created, 1);
    EXPECT_EQ(factory->alive, 0);
    // The bindings worked from the child: the singleton sits in the child's cache,
    // while a request made on the base finds no singleton scope at all.
    EXPECT_EQ(child->get<IA>(), a);
    EXPECT_THROW(base->get<IA>(), ioc::OutOfScopeException);
    EXPECT_EQ(factory->alive, 0);
}

// The child's own empty table is searched first and decides the answer. IA is unbound there, so
// nothing is built even though the root binds it, and a lock is still taken once and released.
TEST(InjectorRequests, AKeyMissingFromTheFirstTableIsUnboundEvenIfAFartherBaseHasIt)
{
    auto rootTable = makeTable();
    {
        Binder binder(*rootTable);
        binder.bind<IA>().in<SingletonScope>().to<AImpl(IB&)>();
        binder.bind<IB>().to<BImpl()>();
    }
    auto factory = std::make_shared<CountingLockFactory>("child");
    auto root = Injector::create<SingletonScope>(nullptr, rootTable);
    auto child = Injector::create<RequestScope>(root, makeTable(factory));
    const int before = AImpl::constructed;

    try {
        child->get<IA>();
        FAIL() << "expected unbound";
    } catch (const ioc::UnboundExceptionFor<PlainA>& e) {
        EXPECT_STREQ(e.what(), "Request for unbound interface unnamed.");
    }
    EXPECT_EQ(AImpl::constructed, before);
    EXPECT_EQ(factory->created, 1);
    EXPECT_EQ(factory->alive, 0);
}

TEST(InjectorRequests, AFailedConstructionReleasesTheLockAndTheNextRequestTriesAgain)
{
    auto factory = std::make_shared<CountingLockFactory>("t");
    auto table = makeTable(factory);
    {
        Binder binder(*table);
        binder.bind<IA>().in<SingletonScope>().to<AImpl(IB&)>();
        binder.bind<IB>().to<FlakyB()>();
    }
    auto injector = Injector::create<SingletonScope>(nullptr, table);
    const int before = AImpl::constructed;

    FlakyB::fail = true;
    EXPECT_THROW(injector->get<IA>(), std::runtime_error);
    EXPECT_EQ(AImpl::constructed, before);
    EXPECT_EQ(factory->alive, 0);

    FlakyB::fail = false;
    auto a = injector->get<IA>();
    EXPECT_TRUE(a);
    EXPECT_EQ(AImpl::constructed, before + 1);
    EXPECT_EQ(injector->get<IA>(), a);
    // Three top-level requests, one failed, one built and one cached, each took one lock.
    EXPECT_EQ(factory->created, 3);
    EXPECT_EQ(factory->alive, 0);
}

// Ten parameters of the same key, each resolved separately, so one request builds ten BImpl.
struct TenB : IA {
    TenB(std::shared_ptr<IB>, std::shared_ptr<IB>, std::shared_ptr<IB>, std::shared_ptr<IB>,
         std::shared_ptr<IB>, std::shared_ptr<IB>, std::shared_ptr<IB>, std::shared_ptr<IB>,
         std::shared_ptr<IB>, std::shared_ptr<IB>)
    {
    }
};

struct SelfA : IA {
    explicit SelfA(std::shared_ptr<IA>) {}
};

TEST(InjectorLocks, OneLockPerTopLevelRequestReleasedOnEveryPath)
{
    auto factory = std::make_shared<CountingLockFactory>("t");
    auto table = makeTable(factory);
    {
        Binder binder(*table);
        binder.bind<IA>().to<TenB(IB&, IB&, IB&, IB&, IB&, IB&, IB&, IB&, IB&, IB&)>();
        binder.bind<IB>().to<BImpl()>();
        // SelfA asks for its own key, so requesting ProxyA is a cycle.
        binder.bind<IA>().named<ProxyTag>().to<SelfA(ProxyA&)>();
    }
    auto injector = Injector::create<SingletonScope>(nullptr, table);

    const int bBefore = BImpl::constructed;
    EXPECT_TRUE(injector->get<IA>());
    EXPECT_EQ(BImpl::constructed, bBefore + 10);
    EXPECT_EQ(factory->created, 1);

    EXPECT_THROW(injector->get<IE>(), ioc::UnboundException);                    // unbound
    EXPECT_THROW(injector->get<ProxyA>(), ioc::CircularDependencyException); // cycle
    EXPECT_TRUE(injector->get<IA>());
    // Four requests in all: the successful IA twice, one unbound and one cyclic. Nested
    // dependencies take no lock of their own.
    EXPECT_EQ(factory->created, 4);
    EXPECT_EQ(factory->alive, 0);
}

// Stands for the host's foreign-injection provider: asks another injector.
struct MainInjectorHolder {
    // Set while the test runs and reset after, so the static does not keep the main injector alive
    // past the test.
    static inline std::shared_ptr<Injector> main;
};
struct ForeignB : ioc::Provider<IB> {
    std::shared_ptr<IB> get() override
    {
        // Empty when no main injector is set.
        return MainInjectorHolder::main ? MainInjectorHolder::main->get<IB>() : nullptr;
    }
};

TEST(InjectorLocks, ANestedRequestOnAnotherInjectorTakesItsOwnLockInsideTheOuterOne)
{
    EventLog log;
    auto pluginTable = makeTable(std::make_shared<CountingLockFactory>("plugin", &log));
    auto mainTable = makeTable(std::make_shared<CountingLockFactory>("main", &log));
    {
        Binder binder(*pluginTable);
        binder.bind<IA>().in<SingletonScope>().to<AImpl(IB&)>();
        binder.bind<IB>().toProvider<ForeignB()>();
    }
    {
        Binder binder(*mainTable);
        binder.bind<IB>().to<BImpl()>();
    }
    MainInjectorHolder::main = Injector::create<SingletonScope>(nullptr, mainTable);
    auto plugin = Injector::create<SingletonScope>(nullptr, pluginTable);

    auto a = std::dynamic_pointer_cast<AImpl>(plugin->get<IA>());
    MainInjectorHolder::main.reset();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->b);
    // Trace: the plugin lock is taken for IA. Resolving IB calls ForeignB, which asks main under
    // its own lock, and that lock is released before the plugin lock.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"lock plugin", "lock main", "unlock main", "unlock plugin"}));
}

TEST(InjectorBuilding, AnInjectorNeedsATableOrABaseAndATableNeedsALockFactory)
{
    // Both arguments null leaves no table to look in and no base to ask.
    EXPECT_THROW(Injector::create<SingletonScope>(nullptr, nullptr), std::invalid_argument);
    // A table needs a lock factory; makeTable supplies a NullLockFactory by default.
    EXPECT_THROW(Table(nullptr), std::invalid_argument);
}

} // namespace
