#pragma once

#include "di/Named.h"
#include "di/OpaqueBinding.h"

#include <memory>

namespace ioc {
namespace internal {

// A binding of the key type D = Named<I, Tag>, as table lookups hand it out.
template <class D>
class ResolvedBinding : public OpaqueBinding {
public:
    using Ptr = typename Key<D>::Ptr;

    BindingKey getKey() const override { return BindingKey(typeIdOf<D>(), getName()); }

    // Fills the slot honouring the binding's scope.
    virtual void get(Ptr& slot, std::shared_ptr<ResolvedBinding> self,
                     std::shared_ptr<Injector> injector) const = 0;
    // Produces an instance into the slot regardless of scope.
    virtual void inject(Ptr& slot, std::shared_ptr<ResolvedBinding> self,
                        std::shared_ptr<Injector> injector) const = 0;
};

} // namespace internal
} // namespace ioc
