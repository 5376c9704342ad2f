#pragma once

#include "di/Bindings.h"
#include "di/Named.h"
#include "di/OpaqueBinding.h"
#include "di/PendingThrower.h"

#include <memory>
#include <string>
#include <vector>

namespace ioc {
namespace internal {

// The run-time state of one clause chain, shared by all its clause objects.
// Destroying it (when the chain's last clause object goes, i.e. at the end of
// the chain's statement) commits the chain's bindings into the table.
class ClauseState {
public:
    // Raises the throw an earlier unfinished chain left on the binder, so that
    // nothing of this chain exists when it leaves.
    ClauseState(Bindings<ImplicitBindings>& table, PendingThrower& thrower)
        : bindings(table), pendingThrower(thrower), name(unnamed())
    {
        pendingThrower.raisePending();
    }

    ClauseState(const ClauseState&) = delete;
    ClauseState& operator=(const ClauseState&) = delete;

    virtual ~ClauseState()
    {
        if (!primaryBinding)
            return;
        primaryBinding->setName(name);
        primaryBinding->setDynamicDependencyNames(dependencyNames);
        bindings.put(primaryBinding);
        if (providedBinding)
            bindings.put(providedBinding);
    }

    Bindings<ImplicitBindings>& bindings;
    PendingThrower& pendingThrower;
    std::shared_ptr<OpaqueBinding> primaryBinding;
    std::shared_ptr<OpaqueBinding> providedBinding;
    std::string name;
    std::vector<std::string> dependencyNames;
};

} // namespace internal
} // namespace ioc
