#pragma once

#include "host/plugin/IModuleProvider.h"

namespace vantor {
namespace client {
namespace core {
namespace selvaran_plugin {

// Module ClientForeign: the host client services taken from the host's main injector.
class ForeignClientServiceProvider : public common::IModuleProvider
{
public:
    ~ForeignClientServiceProvider() override;
    void operator()(ioc::Binder& binder) override;
};

} // namespace selvaran_plugin
} // namespace core
} // namespace client
} // namespace vantor
