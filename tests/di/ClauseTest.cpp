/*
 * Tests the Binder's clause chains (bind, named, in, to, toProvider). A chain commits its bindings
 * to the table only when the last clause object of the statement is destroyed, and the first
 * committed binding of a key wins. An unfinished chain is raised as a PartialBindingException by
 * the next bind or by raisePending, and it leaves nothing in the table. Each test uses its own
 * table and Binder.
 */
#include "DiTestSupport.h"

#include "di/NewBinding.h"
#include "di/ProviderBinding.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace ditest;
using ioc::Binder;
using ioc::Injector;
using ioc::NoScope;
using ioc::SingletonScope;
using ioc::internal::typeIdOf;
using PlainA = ioc::Named<IA>;
using ProxyA = ioc::Named<IA, ProxyTag>;

struct BImpl : IB {};
struct CImpl : IC {};
struct A_BC : IA {
    A_BC(std::shared_ptr<IB>, std::shared_ptr<IC>) {}
};
struct AImpl : IA {};
struct OtherA : IA {};
struct AProvider : ioc::Provider<IA> {
    std::shared_ptr<IA> get() override { return std::make_shared<AImpl>(); }
};

TEST(ClauseGrammar, AConstructorChainCommitsOneBindingAtTheEndOfItsStatement)
{
    auto table = makeTable();
    Binder binder(*table);
    // The signature A_BC(IB&, IC&) lists the constructor's dependencies; one binding is committed
    // when the statement ends.
    binder.bind<IA>().in<SingletonScope>().to<A_BC(IB&, IC&)>();

    EXPECT_EQ(table->size(), 1u);
    EXPECT_FALSE(binder.pendingThrower().isPending());
    // The binder's committed type carries std::allocator<int> as its fourth argument; the cast
    // fails if any other type is built.
    auto binding = std::dynamic_pointer_cast<
        ioc::internal::NewBinding<PlainA, SingletonScope, A_BC(IB&, IC&), std::allocator<int>>>(
        table->getProvidingBinding<PlainA>(ioc::unnamed()));
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->getKey(), ioc::internal::BindingKey(typeIdOf<PlainA>(), "unnamed"));
    EXPECT_EQ(binding->getScopeKey(), typeIdOf<SingletonScope>());
    // One name per constructor dependency, both left at the default.
    EXPECT_EQ(binding->getDynamicDependencyNames(), (std::vector<std::string>{"unnamed", "unnamed"}));
}

TEST(ClauseGrammar, AProviderChainCommitsTheProvidersBindingThenTheInterfaces)
{
    auto table = makeTable();
    Binder binder(*table);
    // With no in clause the chain uses NoScope, so both committed bindings appear in that scope's
    // index.
    binder.bind<IA>().toProvider<AProvider()>();

    EXPECT_EQ(table->size(), 2u);
    auto inOrder = table->getScopedBindings(typeIdOf<NoScope>());
    ASSERT_EQ(inOrder.size(), 2u);
    // The provider's own constructor binding is put first, then the ProviderBinding for IA that
    // asks that provider.
    EXPECT_EQ(inOrder[0]->getKey().first, typeIdOf<ioc::Named<ioc::Provider<IA>>>());
    EXPECT_EQ(inOrder[1]->getKey().first, typeIdOf<PlainA>());
    EXPECT_TRUE((std::dynamic_pointer_cast<
                 ioc::internal::ProviderBinding<PlainA, NoScope, ioc::Named<ioc::Provider<IA>>>>(inOrder[1])));
    EXPECT_EQ(inOrder[1]->getName(), "unnamed");

    auto injector = Injector::create<SingletonScope>(nullptr, table);
    EXPECT_TRUE(std::dynamic_pointer_cast<AImpl>(injector->get<IA>()));
}

TEST(ClauseGrammar, ANamedChainBindsTheTaggedKeyBesideThePlainOne)
{
    auto table = makeTable();
    Binder binder(*table);
    binder.bind<IA>().in<SingletonScope>().to<AImpl()>();
    auto plain = table->getProvidingBinding<PlainA>(ioc::unnamed());
    // named<ProxyTag> changes the key type to ProxyA, so this adds a second key instead of losing
    // to the plain binding.
    binder.bind<IA>().named<ProxyTag>().in<SingletonScope>().to<OtherA()>();

    EXPECT_EQ(table->size(), 2u);
    EXPECT_EQ(table->getProvidingBinding<PlainA>(ioc::unnamed()), plain);
    EXPECT_EQ(table->getProvidingBinding<ProxyA>(ioc::unnamed())->getKey(),
              ioc::internal::BindingKey(typeIdOf<ProxyA>(), "unnamed"));
}

TEST(ClauseGrammar, TheFirstChainForAKeyWins)
{
    auto table = makeTable();
    Binder binder(*table);
    binder.bind<IA>().to<AImpl()>();
    // This chain loses to the earlier one for the same key despite its different scope, so the
    // injector builds AImpl.
    binder.bind<IA>().in<SingletonScope>().to<OtherA()>();
    auto injector = Injector::create<SingletonScope>(nullptr, table);
    EXPECT_TRUE(std::dynamic_pointer_cast<AImpl>(injector->get<IA>()));
}

// Which incomplete-binding key reached the handler.
std::string incompleteKey(const std::function<void()>& action)
{
    try {
        action();
        return "nothing";
    } catch (const ioc::PartialBindingExceptionFor<PlainA>& e) {
        return std::string("A: ") + e.what();
    } catch (const ioc::PartialBindingExceptionFor<ProxyA>& e) {
        return std::string("proxy A: ") + e.what();
    }
}

TEST(ClauseGrammar, AnUnfinishedChainIsRaisedByTheNextBindAndBindsNothing)
{
    struct Case {
        const char* label;
        std::function<void(Binder&)> unfinished;
        std::string expected;
    };
    const Case cases[] = {
        {"bind alone", [](Binder& b) { b.bind<IA>(); }, "A: Binding is incomplete."},
        {"bind, in", [](Binder& b) { b.bind<IA>().in<SingletonScope>(); }, "A: Binding is incomplete."},
        {"bind, named", [](Binder& b) { b.bind<IA>().named<ProxyTag>(); },
         "proxy A: Binding is incomplete."},
        {"bind, named, in", [](Binder& b) { b.bind<IA>().named<ProxyTag>().in<SingletonScope>(); },
         "proxy A: Binding is incomplete."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto table = makeTable();
        Binder binder(*table);
        // Leaving a chain unfinished throws nothing by itself; the error waits for the next bind.
        EXPECT_EQ(incompleteKey([&] { c.unfinished(binder); }), "nothing");
        // The next bind raises the earlier chain's error under that chain's key, and the IB chain
        // is not committed either, so size stays 0.
        EXPECT_EQ(incompleteKey([&] { binder.bind<IB>().to<BImpl()>(); }), c.expected);
        EXPECT_EQ(table->size(), 0u);
        // The binder is clear again and takes further chains.
        EXPECT_EQ(incompleteKey([&] { binder.bind<IC>().to<CImpl()>(); }), "nothing");
        EXPECT_EQ(table->size(), 1u);
    }
}

TEST(ClauseGrammar, AnUnfinishedLastChainStaysPendingForTheBindersOwner)
{
    auto table = makeTable();
    Binder binder(*table);
    binder.bind<IB>().to<BImpl()>();
    // This last chain is never finished and no later bind raises it, so it stays pending until the
    // owner calls raisePending.
    binder.bind<IA>().in<SingletonScope>();
    EXPECT_TRUE(binder.pendingThrower().isPending());
    EXPECT_EQ(incompleteKey([&] { binder.raisePending(); }), "A: Binding is incomplete.");
    // The first raisePending clears the pending error, so a second call throws nothing.
    EXPECT_EQ(incompleteKey([&] { binder.raisePending(); }), "nothing");
    EXPECT_EQ(table->size(), 1u);
}

TEST(ClauseGrammar, ClauseObjectsMayGoInAnyOrderAndTheChainCommitsOnceTheLastGoes)
{
    auto table = makeTable();
    Binder binder(*table);
    using Bind = decltype(binder.bind<IA>());
    using In = decltype(std::declval<Bind>().in<SingletonScope>());
    using To = decltype(std::declval<In>().to<AImpl()>());
    // Each clause object is held in an optional so the test controls the order in which they are
    // destroyed.
    std::optional<Bind> bind(binder.bind<IA>());
    std::optional<In> in(bind->in<SingletonScope>());
    std::optional<To> to(in->to<AImpl()>());

    to.reset();
    EXPECT_EQ(table->size(), 0u);
    bind.reset();
    EXPECT_EQ(table->size(), 0u);
    in.reset();
    // The commit comes only when the last of the three objects is destroyed, here in rather than
    // to.
    EXPECT_EQ(table->size(), 1u);
    EXPECT_FALSE(binder.pendingThrower().isPending());
}

} // namespace
