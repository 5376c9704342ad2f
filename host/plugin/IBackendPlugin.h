#pragma once

#include <QMap>
#include <QString>
#include <QtPlugin>

#include <memory>

namespace vantor {
namespace backend {
namespace core {
class IBackendHookRegistry;
}
class IWebAppRegistry;

// A plug-in of the host's server process.
class IBackendPlugin
{
public:
    // Firmware name to version.
    using FirmwareMap = QMap<QString, QString>;

    virtual ~IBackendPlugin() = default;

    virtual FirmwareMap getAcuFirmwareRequirements() const = 0;
    virtual FirmwareMap getProvidedAcuFirmwares() const = 0;
    virtual FirmwareMap getTerminalFirmwareRequirements() const = 0;
    virtual FirmwareMap getProvidedTerminalFirmwares() const = 0;
    virtual void registerBackendHooks(std::shared_ptr<core::IBackendHookRegistry> registry) = 0;
    virtual void registerWebApps(std::shared_ptr<IWebAppRegistry> registry) = 0;
    // Called once the backend has registered the plug-in's services and dispatchers.
    virtual void onLoadedByBackend() = 0;
};

} // namespace backend
} // namespace vantor

#define VANTOR_BACKEND_PLUGIN_IID "com.vantor.plugins.IBackendPlugin"
Q_DECLARE_INTERFACE(vantor::backend::IBackendPlugin, VANTOR_BACKEND_PLUGIN_IID)
