#pragma once

// The request handling of the remote-call dispatcher and of the worker-data route as a
// stranger reaches them: one input is one call of the plug-in's service, or one request
// to the route. Built once per process: a host environment on a
// temporary SQLite file, an administrator allowed to write, and a core service whose
// operations succeed at once, so that a request that reads and passes the check runs
// to its answer.
#include <string>

namespace vexo {
namespace serialization {
namespace fuzz {

// The first line names the method ("getConfig", "saveConfig", "doHfeHealthCheck",
// "WorkerDataProxy", "synchronizeDataWithHfes", "_removeCallback", or anything else);
// a second line "token" makes the call without the administrator's token; the rest is
// the body. Every call must be answered exactly once (abort otherwise).
void dispatchRequest(std::string const& input);

// The first line is the request's path, an optional second line "token" sends it
// without the HFE's service token, the rest is the body of a POST. A request the route
// takes must get an answer (abort otherwise).
void routeRequest(std::string const& input);

} // namespace fuzz
} // namespace serialization
} // namespace vexo
