#pragma once

#include "di/ClauseState.h"
#include "di/PartialBindingException.h"

#include <memory>
#include <utility>

namespace ioc {
namespace internal {

class ClauseAccess;

// Base of every clause of a chain about the key type D.
template <class D>
class Clause {
public:
    using KeyType = D;

    // Run when the clause becomes the chain's latest step: an intermediate step
    // leaves the chain's incomplete-binding throw pending on the binder.
    virtual void onComplete() { state_->pendingThrower.template arm<PartialBindingExceptionFor<D>>(); }

    virtual ~Clause() = default;

protected:
    Clause() = default;
    Clause(const Clause&) = default;
    Clause& operator=(const Clause&) = default;

    ClauseState& state() const { return *state_; }

    // The next step: it shares this chain's state; the pending throw is cleared
    // and the new clause's onComplete runs.
    template <class Next>
    Next advance() const;

private:
    friend class ClauseAccess;
    std::shared_ptr<ClauseState> state_;
};

// Builds clause objects over a chain's state (clauses are not built otherwise).
class ClauseAccess {
public:
    template <class C>
    static C make(std::shared_ptr<ClauseState> state)
    {
        C clause;
        static_cast<Clause<typename C::KeyType>&>(clause).state_ = std::move(state);
        return clause;
    }

    template <class C>
    static const std::shared_ptr<ClauseState>& stateOf(const C& clause)
    {
        return static_cast<const Clause<typename C::KeyType>&>(clause).state_;
    }
};

template <class D>
template <class Next>
Next Clause<D>::advance() const
{
    Next next = ClauseAccess::make<Next>(state_);
    state_->pendingThrower.clear();
    next.onComplete();
    return next;
}

} // namespace internal
} // namespace ioc
