#pragma once

#include "di/BindingKey.h"
#include "di/Named.h"

#include <memory>
#include <string>
#include <utility>

namespace ioc {

class Injector;

namespace internal {

// The class to which the injector opens its internal operations: nested
// injection, the cycle-check step and the scope cache. Bindings derive from it.
// The injector type is a template parameter of each forwarder so that binding
// headers need only a declaration of ioc::Injector.
class InjectorFriend {
protected:
    template <class D, class Inj>
    static void injectDependency(const std::shared_ptr<Inj>& on, typename Key<D>::Ptr& slot,
                       std::shared_ptr<Inj> injector, std::string name)
    {
        on->template inject<D>(slot, std::move(injector), std::move(name));
    }

    template <class D, class Inj>
    static void validateDependency(const std::shared_ptr<Inj>& on, bool checkProviding,
                                std::shared_ptr<Inj> injector, Path& path, std::string name)
    {
        on->template validateAcyclic<D>(checkProviding, std::move(injector), path,
                                        std::move(name));
    }

    template <class D, class Inj>
    static bool probeScopeCache(const std::shared_ptr<Inj>& on, typename Key<D>::Ptr& slot, TypeId scopeKey)
    {
        return on->template probe<D>(slot, scopeKey);
    }

    template <class D, class Inj>
    static void cacheInScope(const std::shared_ptr<Inj>& on, typename Key<D>::Ptr instance,
                      TypeId scopeKey)
    {
        on->template cache<D>(std::move(instance), scopeKey);
    }
};

} // namespace internal
} // namespace ioc
