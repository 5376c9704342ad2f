/*
 * Checks that the container walks the dependency graph for cycles and unbound keys before it
 * constructs anything. Every implementation here bumps the shared built counter, so a test can
 * tell that a rejected request built nothing. outcome turns each request's result into a string
 * for table-driven comparison. RecordingBinding sits in a table as a leaf and records the walk's
 * path each time the walk reaches it, which later tests use to show what is walked, how often, and
 * from where.
 */
#include "DiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace ditest;
using ioc::Binder;
using ioc::Injector;
using ioc::SingletonScope;
using PlainA = ioc::Named<IA>;
using PlainB = ioc::Named<IB>;
using ProxyA = ioc::Named<IA, ProxyTag>;

// Every constructor below bumps one counter: a failed check must build nothing.
std::atomic<int> built{0};
// Base of every implementation in this file, so built counts their constructions together.
struct Built {
    Built() { ++built; }
};

struct A_B : IA, Built { explicit A_B(std::shared_ptr<IB>) {} };
struct A_BC : IA, Built { A_BC(std::shared_ptr<IB>, std::shared_ptr<IC>) {} };
struct A_A : IA, Built { explicit A_A(std::shared_ptr<IA>) {} };
struct B_A : IB, Built { explicit B_A(std::shared_ptr<IA>) {} };
struct B_E : IB, Built { explicit B_E(std::shared_ptr<IE>) {} };
struct C_E : IC, Built { explicit C_E(std::shared_ptr<IE>) {} };
struct B0 : IB, Built {};
struct C0 : IC, Built {};
struct E0 : IE, Built {};
struct Leaf : IA, Built {};
struct ProxyOverA : IA, Built { explicit ProxyOverA(std::shared_ptr<IA>) {} };

// Keyed handlers come before the ioc::Exception base, so the generic branch only reports failures
// the cases do not expect.
std::string outcome(const std::function<void()>& request)
{
    try {
        request();
        return "ok";
    } catch (const ioc::CircularDependencyExceptionFor<PlainA>&) {
        return "cycle at A";
    } catch (const ioc::CircularDependencyExceptionFor<PlainB>&) {
        return "cycle at B";
    } catch (const ioc::UnboundExceptionFor<PlainB>& e) {
        return std::string("unbound B: ") + e.what();
    } catch (const ioc::Exception& e) {
        return std::string("other: ") + e.what();
    }
}

struct CycleCase {
    const char* label;
    std::function<void(Binder&)> modules;
    std::function<void(Injector&)> request;
    std::string expected;
};

TEST(CycleCheck, GraphsAreCheckedBeforeAnythingIsBuilt)
{
    auto getA = [](Injector& i) { i.get<IA>(); };
    const CycleCase cases[] = {
        {"no shared dependencies",
         [](Binder& b) {
             b.bind<IA>().to<A_BC(IB&, IC&)>();
             b.bind<IB>().to<B0()>();
             b.bind<IC>().to<C0()>();
         },
         getA, "ok"},
        {"diamond without a cycle",
         [](Binder& b) {
             b.bind<IA>().to<A_BC(IB&, IC&)>();
             b.bind<IB>().to<B_E(IE&)>();
             b.bind<IC>().to<C_E(IE&)>();
             b.bind<IE>().to<E0()>();
         },
         getA, "ok"},
        {"A and B need each other",
         [](Binder& b) {
             // A singleton does not break the cycle: A needs B, B needs A, and the walk reports it
             // at A.
             b.bind<IA>().in<SingletonScope>().to<A_B(IB&)>();
             b.bind<IB>().to<B_A(IA&)>();
         },
         getA, "cycle at A"},
        {"self-dependency",
         [](Binder& b) { b.bind<IA>().to<A_A(IA&)>(); }, getA, "cycle at A"},
        {"unbound dependency after a bound one",
         [](Binder& b) {
             b.bind<IA>().to<A_BC(IB&, IC&)>();
             b.bind<IC>().to<C0()>();
         },
         getA, "unbound B: Request for unbound interface unnamed."},
        {"unbound dependency of a singleton",
         [](Binder& b) { b.bind<IA>().in<SingletonScope>().to<A_B(IB&)>(); }, getA,
         "unbound B: Request for unbound interface unnamed."},
        {"keys apart by tag: the proxy over the plain interface",
         [](Binder& b) {
             // The proxy depends on the plain key, a different key of the same interface, so this
             // graph has no cycle.
             b.bind<IA>().named<ProxyTag>().in<SingletonScope>().to<ProxyOverA(IA&)>();
             b.bind<IA>().to<A_B(IB&)>();
             b.bind<IB>().to<B0()>();
         },
         [](Injector& i) { i.get<ProxyA>(); }, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto injector = makeRoot(c.modules);
        const int before = built;
        EXPECT_EQ(outcome([&] { c.request(*injector); }), c.expected);
        // Only failing cases check built, since passing ones do construct their graph.
        if (c.expected != "ok") {
            EXPECT_EQ(built, before);
        }
        // Nothing is remembered: the same request fails (or passes) again.
        EXPECT_EQ(outcome([&] { c.request(*injector); }), c.expected);
    }
}

// A leaf binding that records the path each time the check reaches it.
template <class I, class Impl>
class RecordingBinding : public ioc::internal::Binding<ioc::Named<I>, ioc::NoScope> {
public:
    using Ptr = std::shared_ptr<I>;
    explicit RecordingBinding(std::vector<std::vector<std::string>>& paths) : paths_(paths) {}

    // Records the labels of the keys on the path when the walk reaches this binding. It walks no
    // further, as the binding has no dependencies.
    void validateAcyclic(std::shared_ptr<Injector>, ioc::internal::Path& path) const override
    {
        std::vector<std::string> names;
        for (const auto& key : path)
            names.push_back(label(key.first));
        paths_.push_back(names);
    }
    void inject(Ptr& slot, std::shared_ptr<ioc::internal::ResolvedBinding<ioc::Named<I>>>,
                std::shared_ptr<Injector>) const override
    {
        slot = std::make_shared<Impl>();
    }

    // Maps the type id names of the four plain keys to letters, and any other key to ?.
    static std::string label(const ioc::internal::TypeId& id)
    {
        using ioc::internal::typeIdOf;
        const std::map<std::string, std::string> labels{
            {typeIdOf<PlainA>().name(), "A"}, {typeIdOf<PlainB>().name(), "B"},
            {typeIdOf<ioc::Named<IC>>().name(), "C"}, {typeIdOf<ioc::Named<IE>>().name(), "E"}};
        auto found = labels.find(id.name());
        return found == labels.end() ? "?" : found->second;
    }

private:
    // Refers to the test's vector, which is declared before the table and so outlives it.
    std::vector<std::vector<std::string>>& paths_;
};

using Paths = std::vector<std::vector<std::string>>;

// Trace: A walks B then E, and C then E. E is reached on both routes and recorded twice, each path
// holding E itself, so a shared key is not skipped once seen.
TEST(CycleCheck, ADiamondWalksTheSharedKeyOncePerRoute)
{
    Paths paths;
    std::shared_ptr<Table> table;
    auto injector = makeRoot(
        [](Binder& b) {
            b.bind<IA>().to<A_BC(IB&, IC&)>();
            b.bind<IB>().to<B_E(IE&)>();
            b.bind<IC>().to<C_E(IE&)>();
        },
        &table);
    table->put(std::make_shared<RecordingBinding<IE, E0>>(paths));

    injector->get<IA>();
    // Paths are ordered sets, so they list keys in key order, not in walk order.
    auto sorted = [](std::vector<std::string> v) { std::sort(v.begin(), v.end()); return v; };
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(sorted(paths[0]), (std::vector<std::string>{"A", "B", "E"}));
    EXPECT_EQ(sorted(paths[1]), (std::vector<std::string>{"A", "C", "E"}));
}

// The second request returns the cached instance, yet the leaf still records a second walk.
TEST(CycleCheck, ACachedSingletonIsWalkedAgainOnEveryRequest)
{
    Paths paths;
    std::shared_ptr<Table> table;
    auto injector = makeRoot([](Binder& b) { b.bind<IA>().in<SingletonScope>().to<A_B(IB&)>(); }, &table);
    table->put(std::make_shared<RecordingBinding<IB, B0>>(paths));

    auto first = injector->get<IA>();
    auto second = injector->get<IA>();
    EXPECT_EQ(first, second);
    EXPECT_EQ(paths.size(), 2u);
}

// The child has no table and asks its base, yet the recorded path holds A only once.
TEST(CycleCheck, ADelegatingInjectorPutsTheKeyOnThePathOnce)
{
    Paths paths;
    auto table = makeTable();
    table->put(std::make_shared<RecordingBinding<IA, Leaf>>(paths));
    auto base = Injector::create<SingletonScope>(nullptr, table);
    auto child = Injector::create<RequestScope>(base, nullptr);

    child->get<IA>();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], (std::vector<std::string>{"A"}));
}

// Trace: eagerlyInject starts with A's dependencies and without A on the path. The walk adds B,
// then A as B's dependency, then meets B again through A. So the cycle is reported at B, not A,
// and nothing is built.
TEST(CycleCheck, EagerInjectionStartsBelowTheBindingsOwnKey)
{
    std::shared_ptr<Table> table;
    auto injector = makeRoot(
        [](Binder& b) {
            b.bind<IA>().in<SingletonScope>().to<A_B(IB&)>();
            b.bind<IB>().to<B_A(IA&)>();
        },
        &table);
    auto binding = table->getProvidingBinding<PlainA>(ioc::unnamed());
    const int before = built;
    EXPECT_EQ(outcome([&] { binding->eagerlyInject(binding, injector); }), "cycle at B");
    EXPECT_EQ(built, before);
}

// No provider key has a binding here, yet Provider<IA> is answered from the binding of IA.
TEST(CycleCheck, AProviderKeyWithoutBindingEndsTheWalkAtTheImplicitProvider)
{
    auto injector = makeRoot([](Binder& b) { b.bind<IA>().to<A_B(IB&)>(); });

    // The check passes: what the provider will ask for is not walked...
    auto provider = injector->get<ioc::Provider<IA>>();
    ASSERT_TRUE(provider);
    // ...so the missing dependency shows only when the provider is asked.
    EXPECT_EQ(outcome([&] { provider->get(); }),
              "unbound B: Request for unbound interface unnamed.");
    // Without a binding of the interface the provider key is unbound as the interface.
    EXPECT_THROW(injector->get<ioc::Provider<IC>>(), ioc::UnboundExceptionFor<ioc::Named<IC>>);
}

} // namespace
