#pragma once

#include "host/net/server/PluginHttpRequest.h"
#include "host/net/server/PluginHttpResponse.h"

namespace vantor {
namespace common {

// A plug-in's HTTP route on the host's server. The host offers each request that is
// no remote call to the registered routes in their order of registration; the first
// whose canRouteRequest answers true serves it.
class PluginDispatchHandler
{
public:
    virtual ~PluginDispatchHandler() = default;

    virtual bool canRouteRequest(PluginHttpRequest& request) = 0;
    // Serves the request on the server's request thread; blocking is allowed.
    virtual void service(PluginHttpRequest& request, PluginHttpResponse& response) = 0;
};

} // namespace common
} // namespace vantor
