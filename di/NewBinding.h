#pragma once

#include "di/ApplyConstructor.h"
#include "di/Binding.h"
#include "di/DisposalDeleter.h"
#include "di/Named.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ioc {
namespace internal {

template <class D, class Scope, class Signature, class Allocator = std::allocator<int>>
class NewBinding;

// Constructor binding: binds D = Named<I, Tag> to the implementation Impl built
// through the constructor signature Impl(Deps&...). Impl's constructor takes one
// std::shared_ptr per dependency, by value, in the order of the signature; each
// dependency Dep is requested under Named<Dep, Unnamed> (or under its own key
// when written as a Named) with the matching dependency name.
template <class D, class Scope, class Impl, class... Deps, class AllocatorType>
class NewBinding<D, Scope, Impl(Deps...), AllocatorType> : public Binding<D, Scope> {
public:
    using Ptr = typename Binding<D, Scope>::Ptr;
    using Allocator = AllocatorType;
    static constexpr std::size_t arity = sizeof...(Deps);

    // How the construction obtains its arguments: each one is injected through
    // the requesting injector, without lock or cycle check.
    struct InjectParameters {
        struct Passed {
            const NewBinding& binding;
            const std::shared_ptr<Injector>& injector;
        };

        template <std::size_t Index, class Dep>
        static typename Key<Dep>::Ptr resolve(const Passed& passed)
        {
            typename Key<Dep>::Ptr slot;
            InjectorFriend::injectDependency<typename Key<Dep>::Type>(
                passed.injector, slot, passed.injector, passed.binding.dependencyNames_[Index]);
            return slot;
        }
    };

    NewBinding() : dependencyNames_(arity, unnamed()) {}

    // Entry k names the k-th dependency; the list is cut or padded with
    // "unnamed" to the constructor's arity.
    void setDynamicDependencyNames(const std::vector<std::string>& names) override
    {
        dependencyNames_ = names;
        dependencyNames_.resize(arity, unnamed());
    }

    const std::vector<std::string>& getDynamicDependencyNames() const { return dependencyNames_; }

    void validateAcyclic(std::shared_ptr<Injector> injector, Path& path) const override
    {
        validateEach(injector, path, std::index_sequence_for<Deps...>{});
    }

    void inject(Ptr& slot, std::shared_ptr<ResolvedBinding<D>> self,
                std::shared_ptr<Injector> injector) const override
    {
        std::shared_ptr<const OpaqueBinding> keepAlive = self;
        Impl* raw = ApplyConstructor<InjectParameters, Impl(Deps...), Allocator>::apply(
            typename InjectParameters::Passed{*this, injector});
        // Should the control block fail to allocate, shared_ptr hands the
        // instance to the deleter before the exception leaves.
        std::shared_ptr<Impl> instance(raw, DisposalDeleter<typename Key<D>::Interface, NewBinding>(
                                                std::move(keepAlive)));
        // After-construction pass: the modifiers of the implementation key.
        InjectorFriend::injectDependency<Named<Impl, typename Key<D>::Tag>>(injector, instance, injector,
                                                                   this->getName());
        slot = std::move(instance);
    }

private:
    template <std::size_t... Index>
    void validateEach(const std::shared_ptr<Injector>& injector, Path& path,
                      std::index_sequence<Index...>) const
    {
        (void)injector;
        (void)path;
        (InjectorFriend::validateDependency<typename Key<Deps>::Type>(injector, true, injector, path,
                                                                    dependencyNames_[Index]),
         ...);
    }

    std::vector<std::string> dependencyNames_;
};

} // namespace internal
} // namespace ioc
