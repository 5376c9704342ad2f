#pragma once

#include "di/Clause.h"
#include "di/InClause.h"
#include "di/Scopes.h"
#include "di/ToClause.h"

namespace ioc {

template <class D>
class NamedClause;

// The chain has switched its key to the static tag Tag.
template <class I, class Tag>
class NamedClause<Named<I, Tag>> : public internal::Clause<Named<I, Tag>> {
public:
    template <class Scope>
    InClause<Named<I, Tag>, Scope> in() const
    {
        return this->template advance<InClause<Named<I, Tag>, Scope>>();
    }

    // Shorthand of in<NoScope>().to<Signature>().
    template <class Signature>
    ToClause<Named<I, Tag>, NoScope, Signature> to() const
    {
        return this->template advance<ToClause<Named<I, Tag>, NoScope, Signature>>();
    }

private:
    friend class internal::ClauseAccess;
    NamedClause() = default;
};

} // namespace ioc
