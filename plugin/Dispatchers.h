#pragma once

#include "host/plugin/IServicePlugin.h"

#include <memory>

namespace ioc {
class Injector;
}

namespace vantor {
namespace server {
namespace selvaran_plugin {

// The plug-in's remote-call dispatchers by service name: a new dispatcher of the
// service contract under "SelvaranAPIService", made from the injector's services (the
// plug-in's core service and four host services). It gets its authorizator when the
// host enrols it with the authorizator registrar. A host service the injector yields
// empty fails at once, naming it.
common::IServicePlugin::Dispatchers getDispatchers(std::shared_ptr<ioc::Injector> injector);

} // namespace selvaran_plugin
} // namespace server
} // namespace vantor
