/*
 * Tests bindings that build an implementation from a constructor signature. It covers the order in
 * which dependencies are requested and what happens when one fails, how given dependency names are
 * fitted to the constructor's arity, how long bindings, instances and allocated storage live, and
 * the modifier pass after construction. Four logging providers stand in for host services. They
 * share the globals requests and lifecycleFails, which a test sets before its requests and clears
 * after. Most tests start from makeRoot, and some put extra bindings into a table directly.
 */
#include "DiTestSupport.h"

#include "di/NewBinding.h"

#include <gtest/gtest.h>

namespace {

using namespace ditest;
using ioc::Binder;
using ioc::Injector;
using ioc::NoScope;
using ioc::SingletonScope;
using PlainA = ioc::Named<IA>;

// Four host-like services, each handed out by a provider that logs the request.
struct IBundle { virtual ~IBundle() = default; };
struct ISignals { virtual ~ISignals() = default; };
struct ILifecycle { virtual ~ILifecycle() = default; };
struct IEvents { virtual ~IEvents() = default; };

// Log that each LoggingProvider writes its label to before anything else; while null nothing is
// logged, so tests point it at a local EventLog and set it back to null before that log goes away.
EventLog* requests = nullptr;
bool lifecycleFails = false;

// Counted is keyed by Service<I>, so each interface gets its own constructed and alive counters
// and a test can see which dependencies are still held.
template <class I>
struct Service : I, Counted<Service<I>> {};

template <class I>
struct LoggingProvider : ioc::Provider<I> {
    explicit LoggingProvider(std::string label) : label_(std::move(label)) {}
    // Logs first, then may throw, then returns a new instance on every call, so the log records
    // each time the container asks for a dependency, the failing one included.
    std::shared_ptr<I> get() override
    {
        if (requests)
            requests->add(label_);
        if (std::is_same_v<I, ILifecycle> && lifecycleFails)
            throw std::runtime_error("host service unavailable");
        return std::make_shared<Service<I>>();
    }
    std::string label_;
};
struct BundleProvider : LoggingProvider<IBundle> { BundleProvider() : LoggingProvider("bundle") {} };
struct SignalsProvider : LoggingProvider<ISignals> { SignalsProvider() : LoggingProvider("signals") {} };
struct LifecycleProvider : LoggingProvider<ILifecycle> { LifecycleProvider() : LoggingProvider("lifecycle") {} };
struct EventsProvider : LoggingProvider<IEvents> { EventsProvider() : LoggingProvider("events") {} };

struct SyncService : IA, Counted<SyncService> {
    SyncService(std::shared_ptr<IBundle> b, std::shared_ptr<ISignals> s, std::shared_ptr<ILifecycle> l,
                std::shared_ptr<IEvents> e)
        : bundle(std::move(b)), signals(std::move(s)), lifecycle(std::move(l)), events(std::move(e))
    {
    }
    std::shared_ptr<IBundle> bundle;
    std::shared_ptr<ISignals> signals;
    std::shared_ptr<ILifecycle> lifecycle;
    std::shared_ptr<IEvents> events;
};

void syncModules(Binder& b)
{
    // The signature names the keys to resolve as reference types while the constructor receives
    // shared_ptrs. In SingletonScope IA is kept once a request succeeds, and a failed request
    // keeps nothing, as the second request in the first test asks every provider again.
    b.bind<IA>().in<SingletonScope>().to<SyncService(IBundle&, ISignals&, ILifecycle&, IEvents&)>();
    b.bind<IBundle>().toProvider<BundleProvider()>();
    b.bind<ISignals>().toProvider<SignalsProvider()>();
    b.bind<ILifecycle>().toProvider<LifecycleProvider()>();
    b.bind<IEvents>().toProvider<EventsProvider()>();
}

// Trace: with lifecycleFails set, the providers are asked for bundle, signals and lifecycle, and
// the throw stops the walk before events is asked or SyncService is built. The bundle and signals
// instances already obtained are released. The second request asks all four providers again, in
// order.
TEST(ConstructorBindings, DependenciesAreInjectedLeftToRightAndAFailureStopsThere)
{
    EventLog log;
    requests = &log;
    auto injector = makeRoot(syncModules);
    const int built = SyncService::constructed;

    lifecycleFails = true;
    EXPECT_THROW(injector->get<IA>(), std::runtime_error);
    EXPECT_EQ(log.events, (std::vector<std::string>{"bundle", "signals", "lifecycle"}));
    EXPECT_EQ(SyncService::constructed, built);
    EXPECT_EQ(Service<IBundle>::alive, 0);
    EXPECT_EQ(Service<ISignals>::alive, 0);

    lifecycleFails = false;
    log.events.clear();
    auto service = std::dynamic_pointer_cast<SyncService>(injector->get<IA>());
    // Cleared before the ASSERT so an early return cannot leave the global pointing at this local
    // log.
    requests = nullptr;
    ASSERT_TRUE(service);
    EXPECT_EQ(log.events, (std::vector<std::string>{"bundle", "signals", "lifecycle", "events"}));
    EXPECT_TRUE(service->bundle && service->signals && service->lifecycle && service->events);
}

// Worked cases for a four-parameter binding: none given gives four unnamed, two given are padded
// with two unnamed, six are cut to the first four, and four stay as given. A binding with no
// constructor parameters always reports an empty list.
TEST(ConstructorBindings, DependencyNamesArePaddedOrCutToTheArity)
{
    using Four = ioc::internal::NewBinding<PlainA, SingletonScope,
                                           SyncService(IBundle&, ISignals&, ILifecycle&, IEvents&)>;
    struct NamesCase {
        std::vector<std::string> given;
        std::vector<std::string> four;
    };
    const std::string u = ioc::unnamed();
    const NamesCase cases[] = {
        {{}, {u, u, u, u}},
        {{"x", "y"}, {"x", "y", u, u}},
        {{"1", "2", "3", "4", "5", "6"}, {"1", "2", "3", "4"}},
        {{"1", "2", "3", "4"}, {"1", "2", "3", "4"}},
    };
    Four fresh;
    EXPECT_EQ(fresh.getDynamicDependencyNames(), (std::vector<std::string>{u, u, u, u}));
    for (const auto& c : cases) {
        Four four;
        four.setDynamicDependencyNames(c.given);
        EXPECT_EQ(four.getDynamicDependencyNames(), c.four);
        ioc::internal::NewBinding<ioc::Named<IBundle>, NoScope, Service<IBundle>()> none;
        none.setDynamicDependencyNames(c.given);
        EXPECT_TRUE(none.getDynamicDependencyNames().empty());
    }
}

// Dependency names are checked before anything is built. The ISignals parameter is named
// elsewhere, which has no binding, so the request throws unbound for Named<ISignals> with that
// name in its text. The empty log shows that even the bundle provider, which comes first, was
// never asked.
TEST(ConstructorBindings, ADependencyNameOtherThanTheBoundOneIsUnboundBeforeAnythingIsBuilt)
{
    EventLog log;
    requests = &log;
    auto table = makeTable();
    {
        Binder binder(*table);
        syncModules(binder);
    }
    auto binding = std::make_shared<ioc::internal::NewBinding<
        ioc::Named<IA, ProxyTag>, SingletonScope, SyncService(IBundle&, ISignals&, ILifecycle&, IEvents&)>>();
    // Only two names for four parameters: the list is padded, so lifecycle and events stay unnamed
    // and only the second parameter moves.
    binding->setDynamicDependencyNames({ioc::unnamed(), "elsewhere"});
    table->put(binding);
    auto injector = Injector::create<SingletonScope>(nullptr, table);

    try {
        injector->get<ioc::Named<IA, ProxyTag>>();
        FAIL() << "expected unbound";
    } catch (const ioc::UnboundExceptionFor<ioc::Named<ISignals>>& e) {
        EXPECT_STREQ(e.what(), "Request for unbound interface elsewhere.");
    }
    requests = nullptr;
    EXPECT_TRUE(log.events.empty());
}

struct Plain : IA, Counted<Plain> {};

// The handed-out instance keeps its binding alive. With table and injector gone the weak pointer
// still resolves, and releasing the instance frees both.
TEST(ConstructorBindings, AnInstanceKeepsItsBindingAliveAfterTableAndInjectorAreGone)
{
    std::shared_ptr<Table> table;
    auto injector = makeRoot([](Binder& b) { b.bind<IA>().in<SingletonScope>().to<Plain()>(); }, &table);
    std::weak_ptr<ioc::internal::OpaqueBinding> binding = table->getProvidingBinding<PlainA>(ioc::unnamed());
    auto instance = injector->get<IA>();
    const int aliveBefore = Plain::alive;

    injector.reset();
    table.reset();
    EXPECT_FALSE(binding.expired());
    EXPECT_EQ(Plain::alive, aliveBefore);

    instance.reset();
    EXPECT_TRUE(binding.expired());
    EXPECT_EQ(Plain::alive, aliveBefore - 1);
}

struct SelfAware : IA, std::enable_shared_from_this<SelfAware> {
    SelfAware() : selfDuringConstruction(!weak_from_this().expired()) {}
    bool selfDuringConstruction;
};

// The shared_from_this base is linked only after the constructor returns: during construction
// weak_from_this is still empty, and afterwards it yields the same object the injector returned.
TEST(ConstructorBindings, ASharedFromThisBaseIsSetOnceConstructionHasReturned)
{
    auto injector = makeRoot([](Binder& b) { b.bind<IA>().to<SelfAware()>(); });
    auto self = std::dynamic_pointer_cast<SelfAware>(injector->get<IA>());
    ASSERT_TRUE(self);
    EXPECT_FALSE(self->selfDuringConstruction);
    EXPECT_EQ(self->shared_from_this(), self);
}

// Counts the storage a binding obtains and returns.
std::atomic<int> heldStorage{0};
// Counts each allocate and deallocate while forwarding to std::allocator. The converting
// constructor lets the allocator given for int be rebound to whatever type the binding allocates.
template <class T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <class U>
    CountingAllocator(const CountingAllocator<U>&) {}
    T* allocate(std::size_t n)
    {
        ++heldStorage;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        --heldStorage;
        std::allocator<T>().deallocate(p, n);
    }
};

struct Throwing : IA {
    static inline bool fail = true;
    Throwing()
    {
        if (fail)
            throw std::logic_error("constructor failed");
    }
};

// A throwing constructor leaves heldStorage at zero. After a success one allocation is held while
// the singleton lives, and dropping instance, injector and table brings the count back to zero.
TEST(ConstructorBindings, AThrowingConstructorLeavesNoInstanceNoLineAndNoStorage)
{
    auto table = makeTable();
    table->put(std::make_shared<ioc::internal::NewBinding<PlainA, SingletonScope, Throwing(),
                                                          CountingAllocator<int>>>());
    auto injector = Injector::create<SingletonScope>(nullptr, table);

    Throwing::fail = true;
    EXPECT_THROW(injector->get<IA>(), std::logic_error);
    EXPECT_EQ(heldStorage, 0);

    Throwing::fail = false;
    auto a = injector->get<IA>();
    EXPECT_TRUE(a);
    EXPECT_EQ(heldStorage, 1);
    EXPECT_EQ(injector->get<IA>(), a);
    a.reset();
    injector.reset();
    table.reset();
    EXPECT_EQ(heldStorage, 0);
}

// A modifier of an implementation key: it sees every new instance made under it.
template <class D>
class SeenBy : public ioc::internal::Binding<D, NoScope> {
public:
    explicit SeenBy(int& seen) : seen_(seen) {}
    bool isModifier() const override { return true; }
    void validateAcyclic(std::shared_ptr<Injector>, ioc::internal::Path&) const override {}
    // Runs on the slot after an instance is made and counts only non-empty slots.
    void inject(typename SeenBy::Ptr& slot, std::shared_ptr<ioc::internal::ResolvedBinding<D>>,
                std::shared_ptr<Injector>) const override
    {
        if (slot)
            ++seen_;
    }

private:
    int& seen_;
};

// Modifiers are keyed by the implementation type Plain under the tag of the requested key. The
// plain binding builds an instance on each request, giving 2. The ProxyTag singleton builds once
// and serves its second request from the cache, giving 1.
TEST(ConstructorBindings, TheAfterConstructionPassUsesTheImplementationKeyUnderTheKeysTag)
{
    int plainSeen = 0;
    int proxySeen = 0;
    std::shared_ptr<Table> table;
    auto injector = makeRoot(
        [](Binder& b) {
            b.bind<IA>().to<Plain()>();
            b.bind<IA>().named<ProxyTag>().in<SingletonScope>().to<Plain()>();
        },
        &table);
    table->put(std::make_shared<SeenBy<ioc::Named<Plain>>>(plainSeen));
    table->put(std::make_shared<SeenBy<ioc::Named<Plain, ProxyTag>>>(proxySeen));

    injector->get<IA>();
    injector->get<IA>();
    injector->get<ioc::Named<IA, ProxyTag>>();
    injector->get<ioc::Named<IA, ProxyTag>>();
    EXPECT_EQ(plainSeen, 2);
    EXPECT_EQ(proxySeen, 1);
}

struct NothingProvider : ioc::Provider<IBundle> {
    std::shared_ptr<IBundle> get() override { return nullptr; }
};
struct TakesBundle : IA {
    explicit TakesBundle(std::shared_ptr<IBundle> b) : receivedEmpty(!b) {}
    bool receivedEmpty;
};

// A provider returning null does not fail the request; the empty pointer is passed to the
// constructor as is.
TEST(ConstructorBindings, AnEmptyDependencyReachesTheConstructorEmpty)
{
    auto injector = makeRoot([](Binder& b) {
        b.bind<IA>().to<TakesBundle(IBundle&)>();
        b.bind<IBundle>().toProvider<NothingProvider()>();
    });
    auto a = std::dynamic_pointer_cast<TakesBundle>(injector->get<IA>());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->receivedEmpty);
}

} // namespace
