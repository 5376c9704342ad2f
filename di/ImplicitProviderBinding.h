#pragma once

#include "di/Binding.h"
#include "di/ImplicitProvider.h"
#include "di/Named.h"
#include "di/Provider.h"
#include "di/Scopes.h"

#include <memory>
#include <utility>

namespace ioc {
namespace internal {

// Made by a table lookup of Named<Provider<I>, Tag> that finds no binding of its
// own, over the binding of Named<I, Tag>. Never filed in the table. Each
// injection yields a new ImplicitProvider; no instance of I is made here.
template <class I, class Tag>
class ImplicitProviderBinding : public Binding<Named<Provider<I>, Tag>, NoScope> {
public:
    using Ptr = typename Binding<Named<Provider<I>, Tag>, NoScope>::Ptr;

    explicit ImplicitProviderBinding(std::shared_ptr<ResolvedBinding<Named<I, Tag>>> provided)
        : provided_(std::move(provided))
    {
    }

    void inject(Ptr& slot, std::shared_ptr<ResolvedBinding<Named<Provider<I>, Tag>>>,
                std::shared_ptr<Injector> injector) const override
    {
        slot = std::make_shared<ImplicitProvider<I, Tag>>(provided_, std::move(injector));
    }

    // What the provider will ask for lies outside the check.
    void validateAcyclic(std::shared_ptr<Injector>, Path&) const override {}

    const std::shared_ptr<ResolvedBinding<Named<I, Tag>>>& getProvidedBinding() const
    {
        return provided_;
    }

private:
    std::shared_ptr<ResolvedBinding<Named<I, Tag>>> provided_;
};

} // namespace internal
} // namespace ioc
