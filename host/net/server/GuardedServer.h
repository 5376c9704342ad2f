#pragma once

#include "host/net/server/PeerConnectionCounter.h"
#include "host/net/server/ServerConnection.h"

#include <httplib.h>

#include <QDebug>
#include <QString>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <type_traits>
#include <utility>

namespace vantor {
namespace server {

// The HTTP library's server (Base: httplib::Server or httplib::SSLServer) with the
// host's own handling of each accepted connection: an optional cap on open connections
// per peer address, the TLS handshake and every request head read within the header
// time-out and size, the body within its own time-out and size (ServerConnection), and
// kept connections serving requests until they stay idle for the idle time-out.
// Requests themselves are parsed, routed and answered by the library.
//
// A connection beyond the cap of its address is answered 503 "Too many connections."
// with Retry-After (after its handshake and, when it comes in time, its request head)
// and closed; the first such refusal of an address in a minute is logged.
template <class Base>
class GuardedServer : public Base
{
public:
    template <class... Args>
    GuardedServer(ServerConnection::Limits limits, int connectionsPerPeer, Args&&... args)
        : Base(std::forward<Args>(args)...), limits_(limits), peers_(connectionsPerPeer),
          stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }

    ~GuardedServer() override
    {
        if (stopFd_ >= 0)
            ::close(stopFd_);
    }

    // Ends every wait of the connections for a request or for more of one; answers
    // being written are written to their end. Call before stop().
    void interruptConnections()
    {
        const std::uint64_t one = 1;
        if (stopFd_ >= 0 && ::write(stopFd_, &one, sizeof one) < 0)
            return;
    }

    PeerConnectionCounter const& peers() const { return peers_; }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        SSL* ssl = nullptr;
        if constexpr (std::is_base_of<httplib::SSLServer, Base>::value) {
            ssl = SSL_new(this->ssl_context());
            if (!ssl) {
                ::shutdown(sock, SHUT_RDWR);
                ::close(sock);
                return false;
            }
        }
        ServerConnection connection(sock, ssl, stopFd_, limits_);
        const std::string peer = connection.peerAddress();
        if (!peers_.acquire(peer)) {
            refuseOverCap(connection, peer);
            return false;
        }
        bool ok = connection.handshake();
        ServerConnection::setCurrent(&connection);
        for (bool first = true; ok && this->svr_sock_ != INVALID_SOCKET; first = false) {
            const auto head = connection.readHead(first);
            if (head == ServerConnection::Failure::TooLarge) {
                connection.writeRefusal(431, "Request header fields too large.");
                connection.drainBeforeClose();
                break;
            }
            if (head == ServerConnection::Failure::Malformed) {
                connection.writeRefusal(400, "Bad request: invalid line end.");
                connection.drainBeforeClose();
                break;
            }
            if (head == ServerConnection::Failure::TimedOut) {
                connection.writeRefusal(408, "Request timeout.");
                connection.drainBeforeClose();
                break;
            }
            if (head != ServerConnection::Failure::None)
                break;
            bool closed = false;
            ok = this->process_request(connection, false, closed, [ssl](httplib::Request& request) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
                request.ssl = ssl;
#endif
                (void)request;
            });
            if (ok && connection.closingAfterAnswer())
                connection.drainBeforeClose();
            if (closed || connection.closingAfterAnswer())
                break;
        }
        ServerConnection::setCurrent(nullptr);
        peers_.release(peer);
        return ok;
    }

    // A connection over the cap of its address: told so in an answer it can act on
    // (the request head is awaited first so that the client reads the answer as the
    // answer to its request), then closed.
    void refuseOverCap(ServerConnection& connection, std::string const& peer)
    {
        if (peers_.reportRefusal(peer))
            qWarning().noquote() << QStringLiteral("HostServer: connection from %1 refused: the address holds %2 "
                                                   "connections, its cap (further refusals of it are not logged "
                                                   "for a minute)")
                                        .arg(QString::fromStdString(peer))
                                        .arg(peers_.cap());
        if (!connection.handshake())
            return;
        const auto head = connection.readHead(true);
        if (head == ServerConnection::Failure::Closed || head == ServerConnection::Failure::Stopped ||
            head == ServerConnection::Failure::Broken)
            return;
        connection.writeRefusal(503, "Too many connections.", "Retry-After: 5\r\n");
        connection.drainBeforeClose();
    }

    const ServerConnection::Limits limits_;
    PeerConnectionCounter peers_;
    const int stopFd_;
};

} // namespace server
} // namespace vantor
