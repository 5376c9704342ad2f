#pragma once

namespace vantor {
namespace server {

// The statuses a server-side handler answers with; the values are the HTTP numbers.
enum class HTTPStatusCode : int {
    OK = 200,
    NoContent = 204,
    BadRequest = 400,
    Unauthorized = 401,
    Forbidden = 403,
    NotFound = 404,
    MethodNotAllowed = 405,
    PayloadTooLarge = 413,
    RequestHeaderFieldsTooLarge = 431,
    InternalServerError = 500,
    ServiceUnavailable = 503,
};

inline int toInt(HTTPStatusCode code)
{
    return static_cast<int>(code);
}

} // namespace server
} // namespace vantor
