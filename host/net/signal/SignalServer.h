#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace vantor {
namespace common {
class IAuthenticationService;
}
namespace server {
class IDispatcher;
}

namespace host {

// The server's signal channel to its clients: a WebSocket server (TLS with the host
// server's certificate) on a thread of its own. A client opens a socket and sends
// {"auth-token": token} first, within authenticationTimeoutMs of its upgrade; a token with
// a valid caller context is welcomed ({"kind": "welcome"}), anything else is closed. The
// connections of one address are bounded as the options say (see SignalListener). From
// then on the client receives, as
// {"kind", "service", "message"} frames:
//   - "signal": every registered dispatcher's signalDispatch, to every client;
//   - "progress": asyncTaskProgress, to the clients of that token only.
// The server pings every client; one that closes, stops answering pings, leaves unread
// more than its bound of what is sent to it (see SignalListener), or whose session ends,
// is dropped, and when a token's last socket goes the disconnect handler is told (the
// host passes it on to the dispatchers).
class SignalServer : public QObject
{
    Q_OBJECT

public:
    struct Options {
        // An IP address (IPv6 without brackets), or a name of this machine (the channel
        // listens on the first of its addresses that this machine can bind): how its URL
        // names the host, and where it listens unless start() is given an address.
        QString address = QStringLiteral("127.0.0.1");
        quint16 port = 0; // 0: any free port
        QString certificatePath;
        QString keyPath;
        bool plain = false; // ws:// instead of wss:// (only when asked)
        int pingIntervalMs = 10000;
        // A client silent (no pong, no frame) for this long is dropped; 0: twice the interval.
        int silenceLimitMs = 0;
        int authenticationTimeoutMs = 10000;
        // Open connections of one client at most (0: no cap), and of them at most
        // maxUnauthenticatedPerPeer without a valid token yet (from their accept on); more
        // are closed as they are accepted, before any TLS work.
        int maxConnectionsPerPeer = 0;
        int maxUnauthenticatedPerPeer = 64;
        // A connection is closed when it has not finished its TLS handshake and its
        // WebSocket upgrade within this time of its accept.
        int handshakeTimeoutMs = 10000;
        // TLS handshakes of one client the host works on at once. (A client is an IPv4
        // address or an IPv6 /64: server::PeerKey.)
        int maxHandshakesPerPeer = 8;
        // Bytes waiting to be sent to a connection (pongs, messages) at most, before its
        // token and with a session; past them it is closed, the latter with a warning.
        qint64 maxUnsentBytesWithoutSession = 64 * 1024;
        qint64 maxUnsentBytesWithSession = 4 * 1024 * 1024;
    };

    SignalServer(Options options, std::shared_ptr<common::IAuthenticationService> authenticationService);
    ~SignalServer() override;

    // Relays the dispatcher's signals from now on.
    void addDispatcher(QString const& service, std::shared_ptr<server::IDispatcher> dispatcher);
    // Called (on the signal thread) with a token whose last socket went away.
    void setDisconnectHandler(std::function<void(QString const&)> handler);

    // Listens; false with a reason in *error when it cannot ("cannot listen on
    // 127.0.0.1:9000 for the signal channel: address already in use").
    bool start(QString* error = nullptr);
    // The same on the IP address given instead (the host's server's, so that both listen on
    // one address of a name); the options' address still names the host in the URL and in
    // the reason.
    bool start(QString const& bindAddress, QString* error);
    void stop();
    quint16 port() const;
    // The IP address it listens on (IPv6 without brackets; empty before it has started).
    QString boundAddress() const;
    // "wss://<address>:<port>" (or ws://), an IPv6 address in brackets.
    QString url() const;

    // Drops every socket of the token (its session ended).
    void closeToken(QString const& authToken);
    // Authenticated sockets now open.
    int clientCount() const;

private:
    class Channel;

    Options options_;
    std::shared_ptr<common::IAuthenticationService> authenticationService_;
    QThread* thread_;
    Channel* channel_; // lives in thread_
    mutable std::mutex mutex_;
    QMap<QString, std::shared_ptr<server::IDispatcher>> dispatchers_;
};

} // namespace host
} // namespace vantor
