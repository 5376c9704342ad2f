#pragma once

#include "di/Bindings.h"
#include "di/BindingKey.h"
#include "di/CircularDependencyGuard.h"
#include "di/LockFactory.h"
#include "di/Named.h"
#include "di/ScopeCacheLineDeleter.h"
#include "di/TypeId.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace ioc {

namespace internal {
class InjectorFriend;
}

// Answers requests for keys with shared pointers to instances. An injector
// stands for one scope (its scope key) and keeps that scope's instances; it
// answers from its binding table, or, when it has none, through its base
// injector. Each top-level request holds one lock from the answering table's
// lock factory, checks the key's whole dependency graph for cycles and missing
// bindings, and only then builds anything.
class Injector {
public:
    using BindingTable = internal::Bindings<internal::ImplicitBindings>;

    // Builds an injector owned by a shared pointer (its self-reference is set
    // to it). It needs a binding table, a base injector, or both.
    static std::shared_ptr<Injector> create(internal::TypeId scopeKey,
                                            std::shared_ptr<Injector> base,
                                            std::shared_ptr<BindingTable> bindings)
    {
        if (!base && !bindings)
            throw std::invalid_argument("An injector needs a binding table or a base injector.");
        std::shared_ptr<Injector> injector(
            new Injector(scopeKey, std::move(base), std::move(bindings)));
        injector->self_ = injector;
        return injector;
    }

    template <class Scope>
    static std::shared_ptr<Injector> create(std::shared_ptr<Injector> base,
                                            std::shared_ptr<BindingTable> bindings)
    {
        return create(internal::typeIdOf<Scope>(), std::move(base), std::move(bindings));
    }

    Injector(const Injector&) = delete;
    Injector& operator=(const Injector&) = delete;

    // The public request: Dependency is a plain interface I (the key
    // Named<I, Unnamed>) or a Named<I, Tag>. Throws what the check or the
    // injection throws, after releasing the lock and any partial result.
    template <class Dependency>
    typename internal::Key<Dependency>::Ptr get(std::string name = unnamed())
    {
        using D = typename internal::Key<Dependency>::Type;
        typename internal::Key<D>::Ptr result;
        std::unique_ptr<internal::Lock> lock = acquireLock();
        {
            internal::Path path;
            validateAcyclic<D>(!result, self(), path, name);
            inject<D>(result, self(), std::move(name));
        }
        lock.reset();
        return result;
    }

    internal::TypeId getScopeKey() const { return scopeKey_; }
    const std::shared_ptr<Injector>& getBaseInjector() const { return base_; }
    const std::shared_ptr<BindingTable>& getBindings() const { return bindings_; }

private:
    friend class internal::InjectorFriend;

    Injector(internal::TypeId scopeKey, std::shared_ptr<Injector> base,
             std::shared_ptr<BindingTable> bindings)
        : scopeKey_(scopeKey), base_(std::move(base)), bindings_(std::move(bindings))
    {
    }

    std::shared_ptr<Injector> self() const { return self_.lock(); }

    // Plain injection: no lock, no cycle check. The requesting injector is
    // passed on unchanged, whichever table answers.
    template <class D>
    void inject(typename internal::Key<D>::Ptr& slot, std::shared_ptr<Injector> injector,
                std::string name)
    {
        if (bindings_)
            bindings_->template get<D>(slot, std::move(injector), std::move(name));
        else
            base_->template inject<D>(slot, std::move(injector), std::move(name));
    }

    std::unique_ptr<internal::Lock> acquireLock()
    {
        if (bindings_)
            return bindings_->lockFactory().createLock();
        return base_->acquireLock();
    }

    // The injector's step of the cycle check; D may be a plain interface, which
    // stands for Named<D, Unnamed>.
    template <class Dependency>
    void validateAcyclic(bool checkProviding, std::shared_ptr<Injector> injector,
                         internal::Path& path, std::string name)
    {
        using D = typename internal::Key<Dependency>::Type;
        if (!bindings_) {
            base_->template validateAcyclic<D>(checkProviding, std::move(injector), path,
                                               std::move(name));
            return;
        }
        internal::CircularDependencyGuard<internal::ImplicitBindings, D> guard(path, name);
        bindings_->template validateAcyclic<D>(checkProviding, std::move(injector), path,
                                               std::move(name));
    }

    // The nearest injector of the chain, from start through its bases, that
    // stands for the scope.
    template <class Self>
    static Self& scopeInjector(Self& start, const internal::TypeId& scopeKey)
    {
        Self* current = &start;
        while (current->scopeKey_ != scopeKey) {
            if (!current->base_)
                scopeKey.throwOutOfScopeException();
            current = current->base_.get();
        }
        return *current;
    }

    template <class D>
    bool probe(typename internal::Key<D>::Ptr& slot, internal::TypeId scopeKey) const
    {
        const Injector& owner = scopeInjector(*this, scopeKey);
        auto line = owner.scopeCache_.find(internal::typeIdOf<D>());
        if (line == owner.scopeCache_.end())
            return false;
        slot = *static_cast<typename internal::Key<D>::Ptr*>(line->second.get());
        return true;
    }

    // Adds a line for D unless one is there; the caller's pointer is never written.
    template <class D>
    void cache(typename internal::Key<D>::Ptr instance, internal::TypeId scopeKey)
    {
        Injector& owner = scopeInjector(*this, scopeKey);
        std::shared_ptr<void> line(new typename internal::Key<D>::Ptr(std::move(instance)),
                                   internal::ScopeCacheLineDeleter<D>());
        owner.scopeCache_.emplace(internal::typeIdOf<D>(), std::move(line));
    }

    internal::TypeId scopeKey_;
    std::map<internal::TypeId, std::shared_ptr<void>> scopeCache_;
    std::weak_ptr<Injector> self_;
    std::shared_ptr<Injector> base_;
    std::shared_ptr<BindingTable> bindings_;
};

} // namespace ioc
