#pragma once

#include "host/client/framework/IUIComponentBase.h"

#include <functional>
#include <typeindex>
#include <typeinfo>

namespace vantor {
namespace client {

class IClientPlugin;

namespace core {

class ILoginDialog;
class IMainWindow;

// The client's registry of plug-in hooks: what the client calls after it has
// initialised a UI component (by the component's type), its log-in dialog and its
// main window.
class IClientHookRegistry
{
public:
    using ComponentHook = std::function<void(common::IUIComponentBase*)>;
    using LoginDialogHook = std::function<void(ILoginDialog*)>;
    using MainWindowHook = std::function<void(IMainWindow*)>;

    virtual ~IClientHookRegistry();

    // Hooks run in the order of registration.
    virtual void registerPostInitLifecycleHook(IClientPlugin* plugin, std::type_index componentType,
                                               ComponentHook hook) = 0;
    virtual void registerLoginDialogHook(IClientPlugin* plugin, LoginDialogHook hook) = 0;
    virtual void registerMainWindowHook(IClientPlugin* plugin, MainWindowHook hook) = 0;

    // A hook on components of type T: it gets the component as a T, or null for a
    // null component or one that is not a T.
    template <typename T>
    void addPostInitLifecycleHook(IClientPlugin* plugin, std::function<void(T*)> hook)
    {
        registerPostInitLifecycleHook(plugin, typeid(T), [hook](common::IUIComponentBase* component) {
            if (hook)
                hook(dynamic_cast<T*>(component));
        });
    }
};

} // namespace core
} // namespace client
} // namespace vantor
