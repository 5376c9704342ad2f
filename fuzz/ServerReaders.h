#pragma once

// The readers of the host server's event loop as a stranger reaches them: one input is
// the bytes a connection received, read as the loop reads them (the head's end found
// as the bytes arrive in pieces and are held in blocks, the head normalised and framed,
// a chunked body followed in pieces and across blocks) and as a stock httplib::Server
// reads the same bytes.
#include <string>

namespace vantor {
namespace server {
namespace fuzz {

// What went wrong with input: a reader whose outcome depends on how the bytes arrive,
// a normalisation that changes more than the head's line ends, or a framing that
// reads a request to another end than the library does. Empty when nothing did.
std::string readRequest(std::string const& input);

} // namespace fuzz
} // namespace server
} // namespace vantor
