#pragma once

#include "di/Injector.h"
#include "host/plugin/ForeignInjectorRegistry.h"
#include "host/plugin/ServiceTags.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace vantor {
namespace client {

// The client's injector helper: hands dialogs the services they need. For a service
// type, an injector registered for that type in the registry of foreign injectors
// serves first; otherwise the client's own injector. Services are asked for under the
// service-proxy name, so that dialogs talk to the proxies (local or remote).
class InjectorHelper
{
public:
    // The process-wide helper. The first call with a non-empty factory gives the
    // helper the client's injector (the factory is not called again).
    static InjectorHelper* getInstance(std::function<std::shared_ptr<ioc::Injector>()> factory);

    template <typename I>
    std::shared_ptr<I> inject()
    {
        auto injector = common::ForeignInjectorRegistry::getForeignInjector(typeid(I), false);
        if (!injector)
            injector = injector_;
        if (!injector)
            throw std::runtime_error("The client has no injector to ask for a service.");
        return injector->template get<ioc::Named<I, common::svctag::ServiceProxy>>(ioc::unnamed());
    }

    std::shared_ptr<ioc::Injector> const& injector() const { return injector_; }
    // Replaces the client's injector (the client's start-up, tests).
    void setInjector(std::shared_ptr<ioc::Injector> injector) { injector_ = std::move(injector); }

private:
    InjectorHelper() = default;

    std::shared_ptr<ioc::Injector> injector_;
};

} // namespace client
} // namespace vantor
