#pragma once

#include "host/plugin/IModuleProvider.h"

namespace vantor {
namespace backend {
namespace selvaran_plugin {

// Module BackendService: the plug-in's service, one per injector of the singleton
// scope, made from the host's services.
class ServiceProvider : public common::IModuleProvider
{
public:
    ~ServiceProvider() override;
    void operator()(ioc::Binder& binder) override;
};

} // namespace selvaran_plugin
} // namespace backend
} // namespace vantor
