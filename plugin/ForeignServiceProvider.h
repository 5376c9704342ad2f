#pragma once

#include "host/plugin/IModuleProvider.h"

namespace vantor {
namespace backend {
namespace selvaran_plugin {

// Module BackendForeign: the host services the plug-in's service and its replaced
// methods take from the host's main injector.
class ForeignServiceProvider : public common::IModuleProvider
{
public:
    ~ForeignServiceProvider() override;
    void operator()(ioc::Binder& binder) override;
};

} // namespace selvaran_plugin
} // namespace backend
} // namespace vantor
