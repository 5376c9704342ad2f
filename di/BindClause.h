#pragma once

#include "di/Clause.h"
#include "di/InClause.h"
#include "di/NamedClause.h"
#include "di/Provider.h"
#include "di/Scopes.h"
#include "di/ToClause.h"
#include "di/ToProviderClause.h"

namespace ioc {

// First step of a chain: the key is Named<I, Unnamed>.
template <class I>
class BindClause : public internal::Clause<Named<I, Unnamed>> {
public:
    template <class Tag>
    NamedClause<Named<I, Tag>> named() const
    {
        return this->template advance<NamedClause<Named<I, Tag>>>();
    }

    template <class Scope>
    InClause<Named<I, Unnamed>, Scope> in() const
    {
        return this->template advance<InClause<Named<I, Unnamed>, Scope>>();
    }

    // Shorthand of in<NoScope>().to<Signature>().
    template <class Signature>
    ToClause<Named<I, Unnamed>, NoScope, Signature> to() const
    {
        return this->template advance<ToClause<Named<I, Unnamed>, NoScope, Signature>>();
    }

    // Binds I to the provider class built through Signature, written P() (or
    // P(Deps&...)); P derives from Provider<I>.
    template <class Signature>
    ToProviderClause<Named<Provider<I>, Unnamed>, NoScope, Signature> toProvider() const
    {
        return this->template advance<ToProviderClause<Named<Provider<I>, Unnamed>, NoScope, Signature>>();
    }

private:
    friend class internal::ClauseAccess;
    BindClause() = default;
};

} // namespace ioc
