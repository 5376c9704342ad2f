#pragma once

#include "host/net/server/ServerConnection.h"

#include <httplib.h>

#include <utility>

namespace vantor {
namespace server {

// The HTTP library's server (Base: httplib::Server or httplib::SSLServer) as the host
// uses it: for its TLS context and its parsing, routing and answering of one request at
// a time. The host binds its listening socket itself (ListenAddress), and its connection
// loop (ConnectionLoop) accepts and reads the connections; a request thread hands a
// connection whose request has arrived whole to serve().
template <class Base>
class GuardedServer : public Base
{
public:
    template <class... Args>
    explicit GuardedServer(Args&&... args) : Base(std::forward<Args>(args)...)
    {
    }

    // Parses, routes and answers the request in the connection's buffer; false when the
    // connection cannot go on, *closed when the request asked for the close.
    bool serve(ServerConnection& connection, bool* closed)
    {
        SSL* ssl = connection.ssl();
        bool connectionClosed = false;
        const bool ok =
            this->process_request(connection, false, connectionClosed, [ssl](httplib::Request& request) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
                request.ssl = ssl;
#endif
                (void)request;
                (void)ssl;
            });
        *closed = connectionClosed;
        return ok;
    }
};

} // namespace server
} // namespace vantor
