#pragma once

#include "host/plugin/IModuleProvider.h"

namespace vantor {
namespace local {
namespace selvaran_plugin {

// Module LocalForeign: the host services of the in-process proxy.
class ForeignModuleProvider : public common::IModuleProvider
{
public:
    ~ForeignModuleProvider() override;
    void operator()(ioc::Binder& binder) override;
};

} // namespace selvaran_plugin
} // namespace local
} // namespace vantor
