#pragma once

#include "host/net/server/RequestFraming.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vantor {
namespace testing {

// Reads one raw request held in memory with a stock httplib::Server (a read past the
// last byte finds the end of the stream) whose handlers take bodies as the host's do:
// POST, PUT, PATCH and DELETE read theirs unless the host refuses it before reading (a
// NUL byte in a field, whitespace before a field's colon, a transfer coding other than
// chunked alone in one field, a content coding other than identity, an unusable or too
// large Content-Length, a DELETE with a transfer coding and no length); GET and OPTIONS
// take none. Tells how far the library read, and whether that is where a framing
// decision of the server's event loop ends the request (chunks the event loop finds
// invalid are refused whatever the library makes of them).
class StockServerReader
{
public:
    struct Outcome {
        bool parsed = false;      // the library took the request line and header fields
        std::string method;
        int status = 0;           // of the final answer
        bool continued = false;   // an interim "100 Continue" came first
        bool handled = false;     // one of the handlers took the request
        bool refused = false;     // the host's rules refused the body before reading it
        bool bodyRead = false;    // the handler read the body to its end
        bool transformed = false; // multipart: the reading may stop early
        std::string body;
        std::size_t headRead = 0; // bytes read when the handler began
        std::size_t consumed = 0; // bytes read in all
        bool pastEnd = false;     // it asked for more after the last byte
    };

    explicit StockServerReader(std::uint64_t maxBodyBytes);
    ~StockServerReader();
    StockServerReader(StockServerReader const&) = delete;
    StockServerReader& operator=(StockServerReader const&) = delete;

    Outcome read(std::string const& request);
    // Where the library disagrees with framing for request (its head, normalised, is
    // [0, headBytes)): empty when it reads the request just as far.
    std::string disagreement(std::string const& request, std::size_t headBytes, server::RequestFraming const& framing);

private:
    class Server;
    std::unique_ptr<Server> server_;
};

} // namespace testing
} // namespace vantor
