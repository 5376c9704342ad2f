#pragma once

#include "host/plugin/IModuleProvider.h"

namespace vantor {
namespace remote {
namespace selvaran_plugin {

// Module RemoteForeign: the host services of the remote proxy.
class ForeignModuleProvider : public common::IModuleProvider
{
public:
    ~ForeignModuleProvider() override;
    void operator()(ioc::Binder& binder) override;
};

} // namespace selvaran_plugin
} // namespace remote
} // namespace vantor
