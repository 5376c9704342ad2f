/*
 * Tests the DI binding table and single bindings directly. The checks cover which binding a key
 * resolves to when several are put, how names separate keys, and how a provider key with no
 * binding falls back to a fresh implicit provider binding. They also cover when modifier bindings
 * run and what keys and scope keys bindings report. Tables come from makeTable, and where it
 * matters an Injector is created over the table to see which implementation is actually built.
 */
#include "DiTestSupport.h"

#include "di/ImplicitProviderBinding.h"
#include "di/NewBinding.h"
#include "di/ProviderBinding.h"

#include <gtest/gtest.h>

namespace {

using namespace ditest;
using ioc::Binder;
using ioc::Injector;
using ioc::NoScope;
using ioc::SingletonScope;
using ioc::internal::typeIdOf;
using PlainA = ioc::Named<IA>;
using ProxyA = ioc::Named<IA, ProxyTag>;
using ProviderA = ioc::Named<ioc::Provider<IA>>;

// AImpl and OtherA differ only in type; the tests tell which binding was used with
// dynamic_pointer_cast.
struct AImpl : IA {};
struct OtherA : IA {};
struct AProvider : ioc::Provider<IA> {
    // Each call builds a new AImpl.
    std::shared_ptr<IA> get() override { return std::make_shared<AImpl>(); }
};

TEST(BindingTable, TheFirstBindingOfAKeyWinsAndBothAreInTheScopeIndex)
{
    auto table = makeTable();
    auto first = std::make_shared<ioc::internal::NewBinding<PlainA, SingletonScope, AImpl()>>();
    auto second = std::make_shared<ioc::internal::NewBinding<PlainA, SingletonScope, OtherA()>>();
    table->put(first);
    table->put(second);
    // Both bindings share the key (PlainA, "unnamed"); the table keeps the first put as the
    // providing binding.
    EXPECT_EQ(table->getProvidingBinding<PlainA>(ioc::unnamed()), first);
    // size counts keys, so two bindings under one key give 1, while the SingletonScope index lists
    // both.
    EXPECT_EQ(table->size(), 1u);
    EXPECT_EQ(table->getScopedBindings(typeIdOf<SingletonScope>()).size(), 2u);

    auto injector = Injector::create<SingletonScope>(nullptr, table);
    // The injector builds from the first binding, so the instance is an AImpl.
    EXPECT_TRUE(std::dynamic_pointer_cast<AImpl>(injector->get<IA>()));
}

TEST(BindingTable, EachNameFindsItsOwnBinding)
{
    auto table = makeTable();
    auto one = std::make_shared<ioc::internal::NewBinding<PlainA, NoScope, AImpl()>>();
    auto two = std::make_shared<ioc::internal::NewBinding<PlainA, NoScope, OtherA()>>();
    // setName changes the name part of the key, so two no longer competes with one.
    two->setName("two");
    table->put(one);
    table->put(two);
    EXPECT_EQ(table->getProvidingBinding<PlainA>(ioc::unnamed()), one);
    EXPECT_EQ(table->getProvidingBinding<PlainA>("two"), two);
    try {
        table->getProvidingBinding<PlainA>("three");
        FAIL() << "expected unbound";
    } catch (const ioc::UnboundExceptionFor<PlainA>& e) {
        // The message carries the requested name, "three".
        EXPECT_STREQ(e.what(), "Request for unbound interface three.");
    }
}

TEST(BindingTable, AProviderKeyWithoutBindingFallsBackToAnImplicitProvider)
{
    auto table = makeTable();
    auto aBinding = std::make_shared<ioc::internal::NewBinding<PlainA, NoScope, AImpl()>>();
    table->put(aBinding);

    // No binding exists for ProviderA, so each lookup makes a new ImplicitProviderBinding around
    // the IA binding (first differs from second) without storing it, and size stays 1.
    auto first = table->getProvidingBinding<ProviderA>(ioc::unnamed());
    auto second = table->getProvidingBinding<ProviderA>(ioc::unnamed());
    auto implicit = std::dynamic_pointer_cast<ioc::internal::ImplicitProviderBinding<IA, ioc::Unnamed>>(first);
    ASSERT_TRUE(implicit);
    EXPECT_EQ(implicit->getProvidedBinding(), aBinding);
    EXPECT_NE(first, second);
    EXPECT_EQ(table->size(), 1u);

    // The failure names the interface's key, not the provider's.
    EXPECT_THROW(table->getProvidingBinding<ioc::Named<ioc::Provider<IB>>>(ioc::unnamed()),
                 ioc::UnboundExceptionFor<ioc::Named<IB>>);

    // An explicit provider binding is returned as it is.
    auto explicitProvider = std::make_shared<ioc::internal::NewBinding<ProviderA, NoScope, AProvider()>>();
    table->put(explicitProvider);
    // Once an explicit provider binding is put, the lookup returns it instead of making an
    // implicit one.
    EXPECT_EQ(table->getProvidingBinding<ProviderA>(ioc::unnamed()), explicitProvider);
}

TEST(BindingTable, AFilledSlotSkipsTheProvidingLookup)
{
    auto table = makeTable();
    auto injector = Injector::create<SingletonScope>(nullptr, table);
    std::shared_ptr<IA> slot = std::make_shared<AImpl>();
    auto held = slot;
    // The slot already holds an instance, so get leaves it alone without a lookup; no binding
    // exists, yet nothing is thrown.
    table->get<PlainA>(slot, injector, ioc::unnamed());
    EXPECT_EQ(slot, held);

    std::shared_ptr<IA> empty;
    // With an empty slot the lookup runs and throws unbound, because the table has no binding for
    // PlainA.
    EXPECT_THROW(table->get<PlainA>(empty, injector, ioc::unnamed()), ioc::UnboundExceptionFor<PlainA>);
    EXPECT_TRUE(table->getModifierBindings<PlainA>(ioc::unnamed()).empty());
}

// A modifier binding, as a host could make one: it records when it acts.
class Tagger : public ioc::internal::Binding<PlainA, NoScope> {
public:
    // log is held by reference, so it must outlive the Tagger; each test keeps it on its own
    // stack.
    Tagger(std::vector<std::string>& log, std::string label) : log_(log), label_(std::move(label)) {}
    // Because isModifier is true, the table files the binding as a modifier; the test below shows
    // it adds nothing to size or to the scope index.
    bool isModifier() const override { return true; }
    void validateAcyclic(std::shared_ptr<Injector>, ioc::internal::Path&) const override {}
    void inject(Ptr& slot, std::shared_ptr<ioc::internal::ResolvedBinding<PlainA>>,
                std::shared_ptr<Injector>) const override
    {
        // Records whether the slot already held an instance when the modifier ran.
        log_.push_back(label_ + (slot ? " on instance" : " on empty"));
    }

private:
    std::vector<std::string>& log_;
    std::string label_;
};

TEST(BindingTable, ModifiersActAfterTheProvidingBindingInTheOrderTheyWerePut)
{
    std::vector<std::string> log;
    auto table = makeTable();
    table->put(std::make_shared<Tagger>(log, "first"));
    table->put(std::make_shared<ioc::internal::NewBinding<PlainA, NoScope, AImpl()>>());
    table->put(std::make_shared<Tagger>(log, "second"));
    auto elsewhere = std::make_shared<Tagger>(log, "other name");
    elsewhere->setName("other");
    table->put(elsewhere);

    EXPECT_EQ(table->size(), 1u);
    EXPECT_EQ(table->getScopedBindings(typeIdOf<NoScope>()).size(), 1u);
    auto injector = Injector::create<SingletonScope>(nullptr, table);
    EXPECT_TRUE(injector->get<IA>());
    // Both unnamed modifiers ran on the built instance in put order, although "first" was put
    // before the providing binding; the one named "other" did not run.
    EXPECT_EQ(log, (std::vector<std::string>{"first on instance", "second on instance"}));
}

TEST(BindingInterface, KeysNamesAndScopes)
{
    using Signature = AImpl();
    ioc::internal::NewBinding<PlainA, SingletonScope, Signature> constructor;
    // A binding with no name set uses "unnamed" as its name.
    EXPECT_EQ(constructor.getKey(), ioc::internal::BindingKey(typeIdOf<PlainA>(), "unnamed"));
    EXPECT_EQ(constructor.getScopeKey(), typeIdOf<SingletonScope>());
    EXPECT_FALSE(constructor.isModifier());

    constructor.setName("other");
    EXPECT_EQ(constructor.getName(), "other");
    EXPECT_EQ(constructor.getKey().second, "other");
    EXPECT_EQ(constructor.getScopeKey(), typeIdOf<SingletonScope>());
    // An empty name is kept as empty, not replaced by "unnamed".
    constructor.setName("");
    EXPECT_EQ(constructor.getKey().second, "");

    // The provider's constructor binding and an implicit provider binding report one key.
    ioc::internal::NewBinding<ProviderA, NoScope, AProvider()> providerConstructor;
    ioc::internal::ImplicitProviderBinding<IA, ioc::Unnamed> implicit(nullptr);
    ioc::internal::ProviderBinding<PlainA, NoScope, ProviderA> provided;
    // An explicit provider binding has the same key an implicit one would have, so it takes the
    // place of the fallback.
    EXPECT_EQ(providerConstructor.getKey(), implicit.getKey());
    EXPECT_EQ(implicit.getScopeKey(), typeIdOf<NoScope>());
    EXPECT_EQ(provided.getScopeKey(), typeIdOf<NoScope>());
    EXPECT_FALSE(implicit.isModifier());
    EXPECT_FALSE(provided.isModifier());

    // Two implementations under the proxy tag answer the same key.
    ioc::internal::NewBinding<ProxyA, SingletonScope, AImpl()> local;
    ioc::internal::NewBinding<ProxyA, SingletonScope, OtherA()> remote;
    // ProxyA keys do not include the implementation type, so two implementations compete for one
    // key.
    EXPECT_EQ(local.getKey(), remote.getKey());
}

} // namespace
