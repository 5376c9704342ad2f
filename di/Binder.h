#pragma once

#include "di/BindClause.h"
#include "di/Bindings.h"
#include "di/ClauseState.h"
#include "di/Injector.h"
#include "di/PendingThrower.h"

#include <memory>

namespace ioc {

// The handle on which module functions declare bindings, one clause chain per
// statement:
//   binder.bind<I>().in<SingletonScope>().to<Impl(A&, B&)>();
//   binder.bind<I>().named<Tag>().in<SingletonScope>().to<Impl(A&)>();
//   binder.bind<I>().toProvider<P()>();
// A chain that stops before "to"/"toProvider" binds nothing and is reported by
// the next chain's bind (or by raisePending after the last module) as a
// PartialBindingException. Used by one thread at a time; it must outlive the
// chains written on it.
class Binder {
public:
    explicit Binder(internal::Bindings<internal::ImplicitBindings>& bindings) : bindings_(bindings) {}

    Binder(const Binder&) = delete;
    Binder& operator=(const Binder&) = delete;

    template <class I>
    BindClause<I> bind()
    {
        auto state = std::make_shared<internal::ClauseState>(bindings_, pendingThrower_);
        BindClause<I> clause = internal::ClauseAccess::make<BindClause<I>>(std::move(state));
        clause.onComplete();
        return clause;
    }

    internal::PendingThrower& pendingThrower() { return pendingThrower_; }

    // Raises the throw left by an unfinished last chain, if any.
    void raisePending() { pendingThrower_.raisePending(); }

private:
    internal::PendingThrower pendingThrower_;
    internal::Bindings<internal::ImplicitBindings>& bindings_;
};

} // namespace ioc
