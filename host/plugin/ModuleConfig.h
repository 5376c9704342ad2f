#pragma once

#include "host/plugin/IModuleProvider.h"

#include <QMap>

#include <functional>
#include <memory>
#include <stdexcept>

namespace ioc {
class Binder;
}

namespace vantor {
namespace common {

// The dependency-injection modules a service plug-in offers, one per module type.
// The host calls a module's provider factory once, before it runs the module
// function on the binder of an injector it builds.
class ModuleConfig
{
public:
    enum class ModuleType : int {
        BackendService = 0,
        ClientService = 1,
        LocalServiceProxy = 2,
        RemoteServiceProxy = 3,
        BackendForeign = 4,
        ClientForeign = 5,
        LocalForeign = 6,
        RemoteForeign = 7,
        ServerForeign = 8,
    };
    using ModuleFunction = void (*)(ioc::Binder&);

    struct ModuleSpecs {
        ModuleFunction moduleFunction = nullptr;
        std::function<void()> providerFactory;
    };

    // Enters the module of `type`. Holder (a class of the plug-in) gives the module
    // function of the type, `Holder::moduleFunction(type)`, and the slot its provider
    // lives in, `Holder::providerSlot(type)`; the factory makes a Provider there.
    // Throws when the type is present already, changing nothing; the factory throws
    // when its slot is filled already, keeping the provider made first.
    template <class Provider, class Holder>
    void registerModule(ModuleType const& type)
    {
        if (modules.contains(type))
            throw std::runtime_error("This module type has already been registered.");
        ModuleSpecs& specs = modules[type];
        specs.moduleFunction = Holder::moduleFunction(type);
        std::shared_ptr<IModuleProvider>* slot = &Holder::providerSlot(type);
        specs.providerFactory = [slot] {
            if (*slot)
                throw std::runtime_error("This module provider has already been registered.");
            *slot = std::make_shared<Provider>();
        };
    }

    // In type order.
    QMap<ModuleType, ModuleSpecs> modules;
};

} // namespace common
} // namespace vantor
