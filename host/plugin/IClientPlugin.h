#pragma once

#include "host/plugin/TypeIndexHash.h"

#include <QSet>
#include <QtPlugin>

#include <memory>
#include <typeindex>

namespace vantor {
namespace client {
namespace core {
class IClientHookRegistry;
}

// A plug-in of the host's desktop client.
class IClientPlugin
{
public:
    virtual ~IClientPlugin() = default;

    // The host UI components (dialog interfaces) the plug-in replaces.
    virtual QSet<std::type_index> getOverridenUIComponents() const = 0;
    virtual void registerUIComponents() = 0;
    virtual void registerLifecycleHooks(std::shared_ptr<core::IClientHookRegistry> registry) = 0;
    virtual void unregisterUIComponents() = 0;
    virtual void onLoadedByClient() = 0;
};

} // namespace client
} // namespace vantor

#define VANTOR_CLIENT_PLUGIN_IID "com.vantor.plugins.IClientPlugin"
Q_DECLARE_INTERFACE(vantor::client::IClientPlugin, VANTOR_CLIENT_PLUGIN_IID)
