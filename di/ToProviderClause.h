#pragma once

#include "di/Clause.h"
#include "di/NewBinding.h"
#include "di/ProviderBinding.h"
#include "di/Provider.h"

#include <memory>

namespace ioc {

template <class ProviderKey, class Scope, class Signature>
class ToProviderClause;

// Terminal step: the interface I is provided by the provider class built
// through Signature (P(Deps&...), P deriving from Provider<I>). The chain
// commits the provider's constructor binding under Named<Provider<I>, Tag>,
// then the provider binding of Named<I, Tag>; both have no scope.
template <class I, class Tag, class Scope, class Signature>
class ToProviderClause<Named<Provider<I>, Tag>, Scope, Signature>
    : public internal::Clause<Named<Provider<I>, Tag>> {
public:
    void onComplete() override
    {
        using ProviderKey = Named<Provider<I>, Tag>;
        auto& state = this->state();
        state.primaryBinding =
            std::make_shared<internal::NewBinding<ProviderKey, Scope, Signature, std::allocator<int>>>();
        state.providedBinding =
            std::make_shared<internal::ProviderBinding<Named<I, Tag>, Scope, ProviderKey>>();
    }

private:
    friend class internal::ClauseAccess;
    ToProviderClause() = default;
};

} // namespace ioc
