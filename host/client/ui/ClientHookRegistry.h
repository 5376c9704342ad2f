#pragma once

#include "host/client/ui/IClientHookRegistry.h"

#include <vector>

namespace vantor {
namespace client {
namespace core {

// The client's hook registry: keeps the plug-ins' hooks and runs them when the client
// has initialised a component, its log-in dialog or its main window.
class ClientHookRegistry : public IClientHookRegistry
{
public:
    ClientHookRegistry();
    ~ClientHookRegistry() override;

    void registerPostInitLifecycleHook(IClientPlugin* plugin, std::type_index componentType,
                                       ComponentHook hook) override;
    void registerLoginDialogHook(IClientPlugin* plugin, LoginDialogHook hook) override;
    void registerMainWindowHook(IClientPlugin* plugin, MainWindowHook hook) override;

    // Runs the hooks registered for the component's type (none for a null component).
    void componentInitialized(common::IUIComponentBase* component) const;
    void loginDialogInitialized(ILoginDialog* dialog) const;
    void mainWindowInitialized(IMainWindow* window) const;

    // Forgets the plug-in's hooks (the plug-in is unloaded).
    void removeHooksOf(IClientPlugin* plugin);
    int hookCount() const;

private:
    struct ComponentEntry {
        IClientPlugin* plugin;
        std::type_index type;
        ComponentHook hook;
    };
    template <typename Hook>
    struct Entry {
        IClientPlugin* plugin;
        Hook hook;
    };

    std::vector<ComponentEntry> componentHooks_;
    std::vector<Entry<LoginDialogHook>> loginDialogHooks_;
    std::vector<Entry<MainWindowHook>> mainWindowHooks_;
};

} // namespace core
} // namespace client
} // namespace vantor
