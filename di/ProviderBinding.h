#pragma once

#include "di/Binding.h"
#include "di/Named.h"

#include <memory>
#include <utility>

namespace ioc {
namespace internal {

// Binds D = Named<I, Tag> to a provider: every injection injects the provider
// key ProviderKey = Named<Provider<I>, Tag> and hands on what the provider's
// get() returns (an empty pointer too). Nothing is kept between injections.
template <class D, class Scope, class ProviderKey>
class ProviderBinding : public Binding<D, Scope> {
public:
    using Ptr = typename Binding<D, Scope>::Ptr;

    void inject(Ptr& slot, std::shared_ptr<ResolvedBinding<D>> self,
                std::shared_ptr<Injector> injector) const override
    {
        const std::string name = self ? self->getName() : this->getName();
        typename Key<ProviderKey>::Ptr provider;
        InjectorFriend::injectDependency<ProviderKey>(injector, provider, injector, name);
        // A provider key whose own binding delivered nothing leaves nothing to
        // ask: the result is empty, as when a provider returns nothing.
        slot = provider ? provider->get() : Ptr();
    }

    void validateAcyclic(std::shared_ptr<Injector> injector, Path& path) const override
    {
        InjectorFriend::validateDependency<ProviderKey>(injector, true, injector, path,
                                                     this->getName());
    }
};

} // namespace internal
} // namespace ioc
