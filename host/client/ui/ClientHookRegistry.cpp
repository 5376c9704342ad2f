/*
 * Keeps plug-in hooks in three lists, one per kind, and tags each entry with the plug-in that
 * registered it so removeHooksOf can drop all of that plug-in's hooks at once. The register
 * methods append, so hooks run in registration order. The client calls the matching ...Initialized
 * method, which runs a snapshot of its list; component hooks are also filtered by type. Empty
 * std::function hooks are dropped at registration, so every stored hook can be called.
 */
#include "host/client/ui/ClientHookRegistry.h"

#include <algorithm>

namespace vantor {
namespace client {
namespace core {

ClientHookRegistry::ClientHookRegistry() = default;

ClientHookRegistry::~ClientHookRegistry() = default;

void ClientHookRegistry::registerPostInitLifecycleHook(IClientPlugin* plugin, std::type_index componentType,
                                                       ComponentHook hook)
{
    if (hook)
        componentHooks_.push_back({plugin, componentType, std::move(hook)});
}

void ClientHookRegistry::registerLoginDialogHook(IClientPlugin* plugin, LoginDialogHook hook)
{
    if (hook)
        loginDialogHooks_.push_back({plugin, std::move(hook)});
}

void ClientHookRegistry::registerMainWindowHook(IClientPlugin* plugin, MainWindowHook hook)
{
    if (hook)
        mainWindowHooks_.push_back({plugin, std::move(hook)});
}

void ClientHookRegistry::componentInitialized(common::IUIComponentBase* component) const
{
    if (!component)
        return;
    const std::type_index type = component->getComponentType();
    // A copy: a hook may register further hooks.
    const auto hooks = componentHooks_;
    // Only hooks whose stored type equals the component's getComponentType() run, so a component
    // reporting a base type gets that base type's hooks.
    for (auto const& entry : hooks)
        if (entry.type == type)
            entry.hook(component);
}

void ClientHookRegistry::loginDialogInitialized(ILoginDialog* dialog) const
{
    if (!dialog)
        return;
    // Same snapshot as for components: hooks added or removed while these run take effect on the
    // next call.
    const auto hooks = loginDialogHooks_;
    for (auto const& entry : hooks)
        entry.hook(dialog);
}

void ClientHookRegistry::mainWindowInitialized(IMainWindow* window) const
{
    if (!window)
        return;
    const auto hooks = mainWindowHooks_;
    for (auto const& entry : hooks)
        entry.hook(window);
}

void ClientHookRegistry::removeHooksOf(IClientPlugin* plugin)
{
    // Erase-remove on each list keeps the other plug-ins' hooks in their order.
    auto ofPlugin = [plugin](auto const& entry) { return entry.plugin == plugin; };
    componentHooks_.erase(std::remove_if(componentHooks_.begin(), componentHooks_.end(), ofPlugin),
                          componentHooks_.end());
    loginDialogHooks_.erase(std::remove_if(loginDialogHooks_.begin(), loginDialogHooks_.end(), ofPlugin),
                            loginDialogHooks_.end());
    mainWindowHooks_.erase(std::remove_if(mainWindowHooks_.begin(), mainWindowHooks_.end(), ofPlugin),
                           mainWindowHooks_.end());
}

int ClientHookRegistry::hookCount() const
{
    return static_cast<int>(componentHooks_.size() + loginDialogHooks_.size() + mainWindowHooks_.size());
}

} // namespace core
} // namespace client
} // namespace vantor
