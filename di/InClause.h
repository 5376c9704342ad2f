#pragma once

#include "di/Clause.h"
#include "di/ToClause.h"

namespace ioc {

// The chain has given its key D a scope.
template <class D, class Scope>
class InClause : public internal::Clause<D> {
public:
    // Binds the key to the constructor Signature, written Impl(Deps&...).
    template <class Signature>
    ToClause<D, Scope, Signature> to() const
    {
        return this->template advance<ToClause<D, Scope, Signature>>();
    }

private:
    friend class internal::ClauseAccess;
    InClause() = default;
};

} // namespace ioc
