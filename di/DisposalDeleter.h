#pragma once

#include "di/OpaqueBinding.h"

#include <memory>
#include <utility>

namespace ioc {
namespace internal {

// Deleter of an instance made by a constructor binding. It keeps that binding
// alive for as long as the instance lives (even after the table and every
// injector are gone), then destroys the instance and returns its storage to
// the binding's allocator.
template <class I, class BindingType>
class DisposalDeleter {
public:
    explicit DisposalDeleter(std::shared_ptr<const OpaqueBinding> binding) : binding_(std::move(binding)) {}

    template <class Impl>
    void operator()(Impl* instance) const
    {
        using Alloc = typename std::allocator_traits<
            typename BindingType::Allocator>::template rebind_alloc<Impl>;
        Alloc alloc;
        std::allocator_traits<Alloc>::destroy(alloc, instance);
        std::allocator_traits<Alloc>::deallocate(alloc, instance, 1);
    }

private:
    std::shared_ptr<const OpaqueBinding> binding_;
};

} // namespace internal
} // namespace ioc
