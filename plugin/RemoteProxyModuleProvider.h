#pragma once

#include "host/plugin/IModuleProvider.h"

namespace vantor {
namespace remote {
namespace selvaran_plugin {

// Module RemoteServiceProxy: the remote proxy of the plug-in's service, under the
// service-proxy tag, one per injector of the singleton scope.
class ProxyModuleProvider : public common::IModuleProvider
{
public:
    ~ProxyModuleProvider() override;
    void operator()(ioc::Binder& binder) override;
};

} // namespace selvaran_plugin
} // namespace remote
} // namespace vantor
