#pragma once

// The host server's dispatchers of the card dialog's five client services as a client
// reaches them: one input is one remote call. Built once per process: a host
// environment on a temporary SQLite file with the card data, and an administrator
// allowed to publish cards and upload, so that a call whose body reads runs the host's
// service to its answer.
#include <string>

namespace vexo {
namespace serialization {
namespace fuzz {

// The first line names "<service>/<method>" (e.g. "UsersAPIService/saveDataForEditVisitorDialog";
// without a line break the whole input is that save's body); a second line "token"
// makes the call without the administrator's token; the rest is the body. Every call
// must be answered exactly once (abort otherwise).
void clientServiceRequest(std::string const& input);

} // namespace fuzz
} // namespace serialization
} // namespace vexo
