#pragma once

#include "host/plugin/IModuleProvider.h"

namespace vantor {
namespace server {
namespace selvaran_plugin {

// Module ServerForeign: the host services of the dispatcher and the HTTP route.
class ForeignModuleProvider : public common::IModuleProvider
{
public:
    ~ForeignModuleProvider() override;
    void operator()(ioc::Binder& binder) override;
};

} // namespace selvaran_plugin
} // namespace server
} // namespace vantor
