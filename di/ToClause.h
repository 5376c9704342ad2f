#pragma once

#include "di/Clause.h"
#include "di/NewBinding.h"

#include <memory>

namespace ioc {

// Terminal step: the key D is bound, in Scope, to the constructor Signature
// (Impl(Deps&...)). The chain commits one constructor binding.
template <class D, class Scope, class Signature>
class ToClause : public internal::Clause<D> {
public:
    void onComplete() override
    {
        this->state().primaryBinding =
            std::make_shared<internal::NewBinding<D, Scope, Signature, std::allocator<int>>>();
    }

private:
    friend class internal::ClauseAccess;
    ToClause() = default;
};

} // namespace ioc
