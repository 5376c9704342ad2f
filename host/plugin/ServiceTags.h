#pragma once

namespace vantor {
namespace common {
namespace svctag {

// Static name tag of the client-side proxies of a service: the key
// ioc::Named<I, ServiceProxy> is the proxy (local or remote) of the service I.
struct ServiceProxy {};

// The tag under which the host registers its main injector in the registry of
// foreign injectors.
struct MainInjector {};

} // namespace svctag
} // namespace common
} // namespace vantor
