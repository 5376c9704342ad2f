#pragma once

#include "di/BindingKey.h"

#include <memory>
#include <string>
#include <vector>

namespace ioc {

class Injector;

namespace internal {

// Type-erased base of every binding; the binding table files bindings as this.
class OpaqueBinding {
public:
    virtual ~OpaqueBinding() = default;

    virtual std::string getName() const = 0;
    virtual void setName(std::string name) = 0;
    virtual BindingKey getKey() const = 0;
    // A modifier acts on an instance after the providing binding made it.
    virtual bool isModifier() const { return false; }
    virtual TypeId getScopeKey() const = 0;
    // Makes a scoped binding's instance ahead of its first request (host use).
    virtual void eagerlyInject(std::shared_ptr<OpaqueBinding> self,
                               std::shared_ptr<Injector> injector) const = 0;
    virtual void setDynamicDependencyNames(const std::vector<std::string>& names) = 0;
    // This binding's step of the cycle check.
    virtual void validateAcyclic(std::shared_ptr<Injector> injector, Path& path) const = 0;
};

} // namespace internal
} // namespace ioc
