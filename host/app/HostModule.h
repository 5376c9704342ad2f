#pragma once

#include "di/Injector.h"
#include "host/services/HostEnvironment.h"

#include <memory>

namespace vantor {
namespace host {

// The injector through which the host program makes the plug-in's service, as the
// host does: the host's services come through providers that find them in the host's
// environment, the service is a singleton made by its constructor binding.
class HostModule
{
public:
    static std::shared_ptr<ioc::Injector> createInjector(std::shared_ptr<HostEnvironment> environment);
};

} // namespace host
} // namespace vantor
