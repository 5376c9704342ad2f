#pragma once

#include "di/Named.h"
#include "di/Provider.h"
#include "di/ResolvedBinding.h"

#include <memory>
#include <utility>

namespace ioc {
namespace internal {

// Provider of I made on demand for a provider key that no module bound: each
// get() asks the interface's own binding (honouring its scope) through the
// injector the provider was made for. It keeps that injector alive.
//
// get() takes no request lock; a holder that calls it from several threads
// keeps those calls apart itself.
template <class I, class Tag>
class ImplicitProvider : public Provider<I> {
public:
    ImplicitProvider(std::shared_ptr<ResolvedBinding<Named<I, Tag>>> binding,
                     std::shared_ptr<Injector> injector)
        : binding_(std::move(binding)), injector_(std::move(injector))
    {
    }

    std::shared_ptr<I> get() override
    {
        std::shared_ptr<I> result;
        binding_->get(result, binding_, injector_);
        return result;
    }

private:
    // Released in reverse order: the injector first, then the binding.
    std::shared_ptr<ResolvedBinding<Named<I, Tag>>> binding_;
    std::shared_ptr<Injector> injector_;
};

} // namespace internal
} // namespace ioc
