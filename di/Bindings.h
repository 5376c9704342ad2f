#pragma once

#include "di/BindingKey.h"
#include "di/LockFactory.h"
#include "di/Named.h"
#include "di/OpaqueBinding.h"
#include "di/Provider.h"
#include "di/ResolvedBinding.h"
#include "di/Scopes.h"
#include "di/UnboundException.h"

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ioc {
namespace internal {

template <class I, class Tag>
class ImplicitProviderBinding;

// The only implicit-bindings policy: a provider key Named<Provider<I>, Tag>
// without a binding of its own falls back to an implicit provider over the
// binding of Named<I, Tag>; every other key without a binding is unbound.
struct ImplicitBindings {
    template <class D>
    struct ProviderForm {
        static constexpr bool value = false;
    };

    template <class I, class Tag>
    struct ProviderForm<Named<Provider<I>, Tag>> {
        static constexpr bool value = true;
        using Interface = I;
        using StaticTag = Tag;
    };
};

// The bindings of one injector and the lock factory of its requests. Filled by
// the clause chains while the injector is built, then only read (lookups from
// several threads need no lock as long as nothing is put any more).
template <class Policy>
class Bindings {
public:
    explicit Bindings(std::shared_ptr<LockFactory> lockFactory)
        : lockFactory_(std::move(lockFactory))
    {
        if (!lockFactory_)
            throw std::invalid_argument("A binding table needs a lock factory.");
    }

    Bindings(const Bindings&) = delete;
    Bindings& operator=(const Bindings&) = delete;

    // Files a binding under its key. The first non-modifier binding of a key
    // wins every lookup; a later one is kept only in the scope index.
    void put(std::shared_ptr<OpaqueBinding> binding)
    {
        if (binding->isModifier()) {
            modifiers_.emplace(binding->getKey(), binding);
            return;
        }
        providing_.emplace(binding->getKey(), binding);
        byScope_.emplace(binding->getScopeKey(), std::move(binding));
    }

    template <class D>
    std::shared_ptr<ResolvedBinding<D>> getProvidingBinding(std::string name) const
    {
        auto found = providing_.find(BindingKey(typeIdOf<D>(), name));
        if (found != providing_.end())
            return std::static_pointer_cast<ResolvedBinding<D>>(found->second);

        using Form = typename Policy::template ProviderForm<D>;
        if constexpr (Form::value) {
            using I = typename Form::Interface;
            using Tag = typename Form::StaticTag;
            auto provided = getProvidingBinding<Named<I, Tag>>(std::move(name));
            return std::make_shared<ImplicitProviderBinding<I, Tag>>(std::move(provided));
        } else {
            throw UnboundExceptionFor<D>(std::move(name));
        }
    }

    template <class D>
    std::vector<std::shared_ptr<ResolvedBinding<D>>> getModifierBindings(std::string name) const
    {
        std::vector<std::shared_ptr<ResolvedBinding<D>>> result;
        if (modifiers_.empty())
            return result;
        auto range = modifiers_.equal_range(BindingKey(typeIdOf<D>(), std::move(name)));
        for (auto it = range.first; it != range.second; ++it)
            result.push_back(std::static_pointer_cast<ResolvedBinding<D>>(it->second));
        return result;
    }

    // Fills an empty slot through the providing binding, then lets every
    // modifier of the key act on the slot, in the order they were put.
    template <class D>
    void get(typename Key<D>::Ptr& slot, std::shared_ptr<Injector> injector, std::string name) const
    {
        if (!slot) {
            auto binding = getProvidingBinding<D>(name);
            binding->get(slot, binding, injector);
        }
        for (const auto& modifier : getModifierBindings<D>(std::move(name)))
            modifier->get(slot, modifier, injector);
    }

    // The table's step of the cycle check.
    template <class D>
    void validateAcyclic(bool checkProviding, std::shared_ptr<Injector> injector, Path& path,
                         std::string name) const
    {
        if (checkProviding)
            getProvidingBinding<D>(name)->validateAcyclic(injector, path);
        for (const auto& modifier : getModifierBindings<D>(std::move(name)))
            modifier->validateAcyclic(injector, path);
    }

    LockFactory& lockFactory() const { return *lockFactory_; }

    // The non-modifier bindings put in the given scope (for eager injection).
    std::vector<std::shared_ptr<OpaqueBinding>> getScopedBindings(TypeId scopeKey) const
    {
        std::vector<std::shared_ptr<OpaqueBinding>> result;
        auto range = byScope_.equal_range(scopeKey);
        for (auto it = range.first; it != range.second; ++it)
            result.push_back(it->second);
        return result;
    }

    // Number of keys with a providing binding.
    std::size_t size() const { return providing_.size(); }

private:
    std::map<BindingKey, std::shared_ptr<OpaqueBinding>> providing_;
    std::multimap<BindingKey, std::shared_ptr<OpaqueBinding>> modifiers_;
    std::multimap<TypeId, std::shared_ptr<OpaqueBinding>> byScope_;
    std::shared_ptr<LockFactory> lockFactory_;
};

} // namespace internal
} // namespace ioc

// Defined after the table: its own header reaches back here through the injector.
#include "di/ImplicitProviderBinding.h"
