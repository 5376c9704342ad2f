#pragma once

#include "di/InjectorFriend.h"
#include "di/Named.h"
#include "di/ResolvedBinding.h"
#include "di/Scopes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ioc {
namespace internal {

// What every binding kind shares: the dynamic name, the scope, and the scoped
// retrieval. The kinds supply the cycle-check step and the inject step.
template <class D, class Scope>
class Binding : public ResolvedBinding<D>, public InjectorFriend {
public:
    using Ptr = typename ResolvedBinding<D>::Ptr;

    Binding() : name_(unnamed()) {}

    std::string getName() const override { return name_; }
    void setName(std::string name) override { name_ = std::move(name); }
    TypeId getScopeKey() const override { return typeIdOf<Scope>(); }
    void setDynamicDependencyNames(const std::vector<std::string>&) override {}

    // No scope (or a modifier): inject every time. Otherwise serve the instance
    // from the scope injector's cache, injecting and caching it on a miss. A
    // failed inject step caches nothing, so the next request tries again.
    void get(Ptr& slot, std::shared_ptr<ResolvedBinding<D>> self,
             std::shared_ptr<Injector> injector) const override
    {
        if (getScopeKey() == typeIdOf<NoScope>() || this->isModifier()) {
            this->inject(slot, std::move(self), std::move(injector));
            return;
        }
        if (InjectorFriend::probeScopeCache<D>(injector, slot, getScopeKey()))
            return;
        this->inject(slot, self, injector);
        InjectorFriend::cacheInScope<D>(injector, slot, getScopeKey());
    }

    void eagerlyInject(std::shared_ptr<OpaqueBinding> self,
                       std::shared_ptr<Injector> injector) const override
    {
        if (getScopeKey() == typeIdOf<NoScope>())
            return;
        auto resolved = std::static_pointer_cast<ResolvedBinding<D>>(std::move(self));
        {
            Path path;
            this->validateAcyclic(injector, path);
        }
        Ptr slot;
        get(slot, std::move(resolved), std::move(injector));
    }

private:
    std::string name_;
};

} // namespace internal
} // namespace ioc

// The forwarders of InjectorFriend need the complete injector wherever a
// binding's operations are instantiated.
#include "di/Injector.h"
