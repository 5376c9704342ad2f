#pragma once

#include "host/plugin/IModuleProvider.h"
#include "host/plugin/ModuleConfig.h"

#include <memory>

namespace ioc {
class Binder;
}

namespace vantor {
namespace common {
namespace selvaran_plugin {

// The plug-in's module functions and the slots of their providers.
//
// Nine module types share six slots: LocalServiceProxy and RemoteServiceProxy share
// serviceProxyProvider, the three proxy-side foreign modules share
// foreignProxyProvider. A slot is filled at most once while the library is loaded, so
// one process runs one flavour of each shared module.
class ModuleProviders
{
public:
    using ModuleType = ModuleConfig::ModuleType;

    static std::shared_ptr<IModuleProvider> serviceProvider;
    static std::shared_ptr<IModuleProvider> clientServiceProvider;
    static std::shared_ptr<IModuleProvider> serviceProxyProvider;
    static std::shared_ptr<IModuleProvider> foreignProvider;
    static std::shared_ptr<IModuleProvider> foreignClientProvider;
    static std::shared_ptr<IModuleProvider> foreignProxyProvider;

    // Each runs the provider in its slot on the binder; an empty slot adds nothing.
    static void ServiceModule(ioc::Binder& binder);
    static void ClientServiceModule(ioc::Binder& binder);
    static void ServiceProxyModule(ioc::Binder& binder);
    static void ForeignServiceModule(ioc::Binder& binder);
    static void ForeignClientServiceModule(ioc::Binder& binder);
    static void ForeignProxyServiceModule(ioc::Binder& binder);

    // What ModuleConfig::registerModule takes of a type.
    static ModuleConfig::ModuleFunction moduleFunction(ModuleType type);
    static std::shared_ptr<IModuleProvider>& providerSlot(ModuleType type);
};

} // namespace selvaran_plugin
} // namespace common
} // namespace vantor
