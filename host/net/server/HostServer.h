#pragma once

#include "host/net/dispatcher/IDispatcher.h"
#include "host/net/server/PluginDispatchHandler.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace vantor {
namespace server {

// The host's HTTPS server (plain HTTP only when asked). One event loop holds every
// connection while the server waits for its peer (the TLS handshake, a request's head
// and body, the next request on a kept connection, the reading after a refusal); a
// request goes to one of a pool of request threads only once it has arrived whole. The
// thread writes what of the answer the socket takes at once and hands the connection
// back; the loop writes the rest, so idle and slow peers (and peers that do not read)
// hold descriptors and memory, never threads.
//
// Remote calls: "POST /api/<service>/<method>" with the headers "auth-token",
// "request-id" (a UUID) and "company-id" go to the dispatcher registered under the
// service: unknown service 404 "Service not found", a method the dispatcher does not
// take 404 "Method not found", otherwise doDispatch on the request's thread. Every
// other request is offered to the plug-in routes in their order of registration;
// none takes it: 404 "Not found".
//
// Every request gets exactly one answer: the first a dispatcher gives (later ones are
// dropped), 500 "Internal server error." when a handler gives none or throws. Requests
// whose headers or body exceed the limits get 431 or 413 (and the connection closes
// after the answer), a header holding a NUL byte 400, a head or body that does
// not arrive in time 408 or the connection closed. Refusals of the HTTP library itself
// carry short texts as the host's own do. After a refusal the server reads and drops
// the rest of the request (up to its length, for a bounded time) before it closes, so
// that a client still sending reads the answer. Request heads may end their lines
// with a bare LF; a CR that ends no line is refused with 400, as is a field name with
// whitespace before its colon. The Transfer-Encoding fields are read as one list, and
// anything but one field of chunked alone is refused before the body: 400 when
// something follows chunked or chunked alone is written as a list (or in two fields),
// 501 when another coding comes before chunked or no chunked is named; a request with
// both Content-Length and Transfer-Encoding is read as chunked and its connection closed
// after the answer, and so is the connection of an HTTP/1.0 request with a
// Transfer-Encoding (whatever its Connection field asks). Kept connections serve
// requests until they stay idle for the keep-alive time-out.
class HostServer
{
public:
    struct Options {
        // An IP address (IPv6 without brackets), or a name of this machine (the server
        // listens on the first of its addresses that this machine can bind; see
        // ListenAddress::listen). URLs name the host by it.
        QString address = QStringLiteral("127.0.0.1");
        quint16 port = 0; // 0: any free port
        QString certificatePath;
        QString keyPath;
        bool plainHttp = false;
        // Request threads at most (started as requests come). A connection holds one
        // only while a request that has arrived whole is handled (and for at most a
        // millisecond after, for a next request sent at once, while no other request
        // waits for a thread); while the server waits for its peer (handshake, head,
        // body, the answer's writing, the next request, the reading after a refusal)
        // the connection waits in the event loop instead.
        int threads = 128;
        // Open connections of one peer at most (0: no cap). A peer is an IPv4 address or
        // an IPv6 /64 (PeerKey), here and wherever the server counts by address. Off by default:
        // many clients may share one address (terminal servers, NAT), and what one
        // address can hold is bounded by the request threads and the deadlines. A
        // connection beyond a cap is answered 503 "Too many connections." with
        // Retry-After and closed; the host logs it (once a minute per address).
        int maxConnectionsPerPeer = 0;
        qint64 maxHeaderBytes = 16 * 1024;
        // However the body arrives (with a length or chunked; a compressed one is refused).
        qint64 maxBodyBytes = 16 * 1024 * 1024;
        // For the whole head of a request (with the TLS handshake of a new connection).
        int headerTimeoutMs = 10000;
        // For the whole body of a request.
        int bodyTimeoutMs = 60000;
        // Between reads; between writes that the peer takes some of (an answer is also
        // written whole within this plus a second for each 4 KiB of it).
        int readTimeoutMs = 10000;
        int writeTimeoutMs = 10000;
        // A kept connection closes after this long without a request.
        int keepAliveTimeoutMs = 5000;
        // Requests held in memory across all connections while they arrive and until
        // they are answered, counted by the bytes that arrived. A body announced or
        // grown over 64 KiB counts against three quarters of it; the last quarter is
        // kept for small bodies, an address holding at most half of it; an address
        // holding half of the whole gets no more while another waits; a body without
        // room waits unread in line, and one in line at a time may finish its body
        // past the budget while it keeps arriving.
        qint64 maxBufferedBodyBytes = 256 * 1024 * 1024;
    };

    explicit HostServer(Options options);
    ~HostServer();

    HostServer(HostServer const&) = delete;
    HostServer& operator=(HostServer const&) = delete;

    // Register before start().
    void registerDispatcher(QString const& service, std::shared_ptr<IDispatcher> dispatcher);
    void addPluginDispatchHandler(std::shared_ptr<common::PluginDispatchHandler> handler);

    // Binds and starts serving; false with a reason in *error when it cannot ("cannot
    // listen on 127.0.0.1:8444: address already in use": the port is never shared with
    // another program).
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;
    quint16 port() const { return port_; }
    // The IP address the server is bound to (IPv6 without brackets): the address of the
    // options, or the one of a name's addresses it listens on.
    QString boundAddress() const { return boundAddress_; }
    // Connections the server holds open now (waiting, in a request, or reading the
    // rest of a refused one).
    int openConnections() const;
    // Bytes of requests the server holds in memory now (arrived and not yet answered),
    // as its budget for them counts them.
    std::uint64_t heldRequestBytes() const;
    // "https://127.0.0.1:<port>" (or http), an IPv6 address in brackets
    // ("https://[::1]:<port>").
    QString baseUrl() const;

    // What the host tells the dispatchers about its clients.
    void clientDisconnected(QString const& authToken);
    bool cancelTask(QString const& service, QUuid const& requestId, QString const& authToken);
    bool terminateTask(QString const& service, QUuid const& requestId, QString const& authToken);

private:
    struct Impl;
    Options options_;
    std::unique_ptr<Impl> impl_;
    quint16 port_ = 0;
    QString boundAddress_;
};

} // namespace server
} // namespace vantor
