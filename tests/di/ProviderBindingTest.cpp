/*
 * Tests bindings that are resolved through a Provider. A toProvider binding builds a new provider
 * for each request, calls its get once, and passes back whatever comes out, including an empty
 * pointer or an exception. Counted and HostProvider's static fields let the tests count providers
 * that were built, are alive, and were called. Resolution also checks the provider's own
 * dependencies. A Provider<T> that an injector hands out resolves only when get is called, follows
 * T's scope, and keeps its injector alive.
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

struct AImpl : IA, Counted<AImpl> {};

// Hands out one fixed instance, or nothing, or throws; counts itself.
struct HostProvider : ioc::Provider<IA>, Counted<HostProvider> {
    // These fields are static so a test can set them before the injector makes any provider, and
    // every instance reads the same values.
    static inline std::shared_ptr<IA> answer;
    static inline bool fail = false;
    static inline int calls = 0;
    std::shared_ptr<IA> get() override
    {
        ++calls;
        if (fail)
            throw std::runtime_error("host refused");
        return answer;
    }
};

// HostProvider() is a signature type, meaning the provider is built with no arguments.
void bindThroughProvider(Binder& b) { b.bind<IA>().toProvider<HostProvider()>(); }

TEST(ProviderBindings, EveryRequestMakesANewProviderAndAsksItOnce)
{
    auto injector = makeRoot(bindThroughProvider);
    HostProvider::answer = std::make_shared<AImpl>();
    HostProvider::calls = 0;
    // The count is taken as a baseline because constructed keeps counting across every test in the
    // process.
    const int providers = HostProvider::constructed;

    EXPECT_EQ(injector->get<IA>(), HostProvider::answer);
    EXPECT_EQ(injector->get<IA>(), HostProvider::answer);
    EXPECT_EQ(HostProvider::constructed, providers + 2);
    EXPECT_EQ(HostProvider::calls, 2);
    // No provider is alive after the calls, so none is kept once its answer has been taken.
    EXPECT_EQ(HostProvider::alive, 0);

    HostProvider::answer.reset();
    // A provider that returns nothing gives an empty pointer to the caller, not an exception.
    EXPECT_FALSE(injector->get<IA>());

    HostProvider::fail = true;
    try {
        injector->get<IA>();
        FAIL() << "expected the provider's exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "host refused");
    }
    // The static flag is reset so later requests in the same process are not refused.
    HostProvider::fail = false;
}

struct NeedsB : ioc::Provider<IA> {
    explicit NeedsB(std::shared_ptr<IB>) {}
    std::shared_ptr<IA> get() override { return std::make_shared<AImpl>(); }
};

TEST(ProviderBindings, TheCheckWalksTheProviderKeyAndTheProvidersDependencies)
{
    // NeedsB(IB&) needs IB, which is not bound. The request therefore fails naming the missing
    // Named<IB> key, not IA.
    auto injector = makeRoot([](Binder& b) { b.bind<IA>().toProvider<NeedsB(IB&)>(); });
    EXPECT_THROW(injector->get<IA>(), ioc::UnboundExceptionFor<ioc::Named<IB>>);
}

struct EmptyProviderProvider : ioc::Provider<ioc::Provider<IA>> {
    std::shared_ptr<ioc::Provider<IA>> get() override { return nullptr; }
};

TEST(ProviderBindings, AProviderKeyThatYieldsNoProviderGivesAnEmptyResult)
{
    // The provider key is itself bound through a provider that hands out nothing.
    std::shared_ptr<Table> table;
    // makeRoot hands out the table so the test can add a binding directly.
    auto injector = makeRoot(
        [](Binder& b) { b.bind<ioc::Provider<IA>>().toProvider<EmptyProviderProvider()>(); }, &table);
    // Named<IA> is got from whatever Named<Provider<IA>> resolves to. That key is bound to
    // EmptyProviderProvider, which yields no provider, so IA comes back empty.
    table->put(std::make_shared<ioc::internal::ProviderBinding<PlainA, NoScope, ioc::Named<ioc::Provider<IA>>>>());
    EXPECT_FALSE(injector->get<IA>());
}

struct BImpl : IB, Counted<BImpl> {};

TEST(ImplicitProviders, ANewProviderPerRequestThatResolvesLateAndHonoursTheScope)
{
    auto injector = makeRoot([](Binder& b) {
        b.bind<IA>().in<SingletonScope>().to<AImpl()>();
        b.bind<IB>().to<BImpl()>();
    });
    const int aBefore = AImpl::constructed;
    auto first = injector->get<ioc::Provider<IA>>();
    auto second = injector->get<ioc::Provider<IA>>();
    // Each request makes a new provider object, and neither of them builds an AImpl until get is
    // called.
    EXPECT_NE(first, second);
    EXPECT_EQ(AImpl::constructed, aBefore);

    auto a = first->get();
    EXPECT_EQ(first->get(), a);
    // Both providers resolve through IA's singleton scope, so they share one instance.
    EXPECT_EQ(second->get(), a);
    EXPECT_EQ(AImpl::constructed, aBefore + 1);

    auto b = injector->get<ioc::Provider<IB>>();
    // IB is unscoped, so each get on its provider builds a new BImpl.
    EXPECT_NE(b->get(), b->get());
}

TEST(ImplicitProviders, AProviderKeepsItsInjectorAlive)
{
    auto injector = makeRoot([](Binder& b) { b.bind<IA>().to<AImpl()>(); });
    std::weak_ptr<Injector> weak = injector;
    auto provider = injector->get<ioc::Provider<IA>>();
    // The provider holds the injector strongly. Dropping the test's pointer leaves the injector
    // alive until the provider is released.
    injector.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(provider->get());
    provider.reset();
    EXPECT_TRUE(weak.expired());
}

} // namespace
