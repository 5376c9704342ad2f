/*
 * Maps each module type the host asks for to a static entry point, which forwards to a provider
 * kept in a static slot. providerSlot hands out the slot to fill. Both switches group the types
 * the same way, so a type's entry point always reads the slot that providerSlot returns for it.
 * The two proxy types share one slot, and the local, remote and server foreign types share
 * another.
 */
#include "plugin/ModuleProviders.h"

#include <stdexcept>

namespace vantor {
namespace common {
namespace selvaran_plugin {

// The slots start empty, and one that is never filled leaves its modules binding nothing rather
// than failing.
std::shared_ptr<IModuleProvider> ModuleProviders::serviceProvider;
std::shared_ptr<IModuleProvider> ModuleProviders::clientServiceProvider;
std::shared_ptr<IModuleProvider> ModuleProviders::serviceProxyProvider;
std::shared_ptr<IModuleProvider> ModuleProviders::foreignProvider;
std::shared_ptr<IModuleProvider> ModuleProviders::foreignClientProvider;
std::shared_ptr<IModuleProvider> ModuleProviders::foreignProxyProvider;

namespace {
// Skipping a null provider makes a module run before its slot is filled bind nothing instead of
// dereferencing null.
void run(std::shared_ptr<IModuleProvider> const& provider, ioc::Binder& binder)
{
    if (provider)
        (*provider)(binder);
}
} // namespace

// The entry points are plain functions so that their addresses fit ModuleConfig::ModuleFunction.
// Each reads its slot when it is called, not when moduleFunction returns it, so a slot filled
// later still takes effect.
void ModuleProviders::ServiceModule(ioc::Binder& binder) { run(serviceProvider, binder); }
void ModuleProviders::ClientServiceModule(ioc::Binder& binder) { run(clientServiceProvider, binder); }
void ModuleProviders::ServiceProxyModule(ioc::Binder& binder) { run(serviceProxyProvider, binder); }
void ModuleProviders::ForeignServiceModule(ioc::Binder& binder) { run(foreignProvider, binder); }
void ModuleProviders::ForeignClientServiceModule(ioc::Binder& binder) { run(foreignClientProvider, binder); }
void ModuleProviders::ForeignProxyServiceModule(ioc::Binder& binder) { run(foreignProxyProvider, binder); }

ModuleConfig::ModuleFunction ModuleProviders::moduleFunction(ModuleType type)
{
    // Stacked case labels fall through. For example, RemoteServiceProxy lands on the same entry
    // point as LocalServiceProxy.
    switch (type) {
    case ModuleType::BackendService: return &ServiceModule;
    case ModuleType::ClientService: return &ClientServiceModule;
    case ModuleType::LocalServiceProxy:
    case ModuleType::RemoteServiceProxy: return &ServiceProxyModule;
    case ModuleType::BackendForeign: return &ForeignServiceModule;
    case ModuleType::ClientForeign: return &ForeignClientServiceModule;
    case ModuleType::LocalForeign:
    case ModuleType::RemoteForeign:
    case ModuleType::ServerForeign: return &ForeignProxyServiceModule;
    }
    // Every listed case returns, so this is reached only for a value outside the listed
    // enumerators.
    throw std::invalid_argument("Unknown module type.");
}

// The slot is returned by reference, so the caller can fill or replace the provider that the
// matching entry point reads.
std::shared_ptr<IModuleProvider>& ModuleProviders::providerSlot(ModuleType type)
{
    switch (type) {
    case ModuleType::BackendService: return serviceProvider;
    case ModuleType::ClientService: return clientServiceProvider;
    case ModuleType::LocalServiceProxy:
    case ModuleType::RemoteServiceProxy: return serviceProxyProvider;
    case ModuleType::BackendForeign: return foreignProvider;
    case ModuleType::ClientForeign: return foreignClientProvider;
    case ModuleType::LocalForeign:
    case ModuleType::RemoteForeign:
    case ModuleType::ServerForeign: return foreignProxyProvider;
    }
    throw std::invalid_argument("Unknown module type.");
}

} // namespace selvaran_plugin
} // namespace common
} // namespace vantor
