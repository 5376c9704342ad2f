#pragma once

#include "host/plugin/IModuleProvider.h"

namespace vantor {
namespace client {
namespace core {
namespace selvaran_plugin {

// Module ClientService: the plug-in serves no client service of its own; it binds nothing.
class ClientServiceProvider : public common::IModuleProvider
{
public:
    ~ClientServiceProvider() override;
    void operator()(ioc::Binder& binder) override;
};

} // namespace selvaran_plugin
} // namespace core
} // namespace client
} // namespace vantor
