#pragma once

#include "host/net/server/PeerConnectionCounter.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QSslConfiguration>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vantor {
namespace host {

// Takes the signal channel's TCP connections itself, so that it sees each peer's address
// before any TLS work, and hands those it admits, encrypted, to the WebSocket server for
// their upgrade (QWebSocketServer::handleConnection). An address, below, is a peer as
// server::PeerKey counts it: an IPv4 address or an IPv6 /64, also in the warnings.
//
// Per address: at most maxConnectionsPerPeer connections (0: no cap), and of them at most
// maxUnauthenticatedPerPeer not yet authenticated (accepted, in their TLS handshake, in
// their upgrade, or upgraded without a valid token yet). When a new connection finds
// either bound full, one of the address's connections without a session gives way to it
// and is closed: one whose ClientHello has not arrived whole if there is one, else the one
// whose peer has gone longest without sending a byte; when the address has none without a
// session, the new one is closed as soon as it is accepted, before any TLS work. Both are
// logged as a warning at most once a minute per address (refusals for each of the two
// bounds).
//
// A TLS connection is only watched, with no socket object, until its peer's ClientHello
// has arrived whole. Then it needs one of its address's maxHandshakesPerPeer handshake
// slots, which bound the TLS work of one address at once, and holds it only while the
// host works on those bytes: until its answer to them is written (or the handshake ends or
// fails). Ready connections beyond the slots wait unread until one is free. A connection
// must be accepted, encrypted and upgraded within handshakeTimeoutMs, and its upgrade
// request must end within maxUpgradeRequestBytes: otherwise it is closed.
//
// Once upgraded, the bytes waiting to be sent to a connection (pongs, messages, refusals:
// its socket's whole queue) are bounded: more than maxUnsentBytesWithoutSession before its
// token, or more than maxUnsentBytesWithSession after it, and it is aborted at once, the
// latter with a warning naming its address. They are looked at after each arrival of the
// peer's bytes, once the WebSocket has answered them, and after each message the server
// sends (sent()); at most 64 KiB of the peer's bytes (a whole frame of the largest size a
// client may send) are read at a time, so that what one arrival makes the host answer is
// bounded too.
//
// Lives in the signal thread; every call comes from there.
class SignalListener : public QObject
{
public:
    // The largest frame (and message) a client may send: the WebSocket server takes no
    // larger one, and no more than one such frame is read at a time (see the class).
    static constexpr qint64 maxClientFrameBytes = 64 * 1024;

    struct Limits {
        int maxConnectionsPerPeer = 0;
        int maxUnauthenticatedPerPeer = 64;
        int maxHandshakesPerPeer = 8;
        int handshakeTimeoutMs = 10000;
        int maxUpgradeRequestBytes = 16 * 1024;
        qint64 maxUnsentBytesWithoutSession = 64 * 1024;
        qint64 maxUnsentBytesWithSession = 4 * 1024 * 1024;
    };

    // tls: null for plain ws://. The server must outlive the listener.
    SignalListener(QWebSocketServer* server, QSslConfiguration const* tls, Limits const& limits,
                   QObject* parent = nullptr);
    ~SignalListener() override;

    // Listens on the address (an IP address, or a name of this machine: the first of its
    // addresses this machine can bind, as server::ListenAddress::listen picks it) and port
    // (0: any free one), the port not shared with another program; false with the system's
    // reason ("address already in use") in *error when it cannot.
    bool listen(QString const& address, quint16 port, QString* error);
    quint16 port() const;
    // The IP address it listens on (IPv6 without brackets; empty before listen()).
    QString boundAddress() const { return boundAddress_; }
    // Stops accepting and closes the connections not yet upgraded.
    void close();

    // The WebSocket server has just upgraded the socket: its connection's time-out ends.
    // False when the socket is none of the listener's (the caller closes it).
    bool upgraded(QWebSocket* socket);
    // The socket's client sent a valid token: it counts no more among the unauthenticated.
    void authenticated(QWebSocket* socket);
    // The socket has closed: its connection counts no more (even before it is deleted).
    void closed(QWebSocket* socket);
    // The server has written a message (or a ping) to the socket: false when more than its
    // bound now waits unsent, and the socket has been aborted.
    bool sent(QWebSocket* socket);

private:
    class Connection;
    // An address's handshake slots: how many are taken, and the ready connections that
    // wait for one.
    struct Handshakes {
        int running = 0;
        QQueue<Connection*> waiting;
    };

    void acceptSome();
    void admit(int descriptor, QHostAddress const& address);
    // Makes room for one more connection of the address by closing one of those without a
    // session (see the class); false when it has none.
    bool evictFor(QString const& address);
    // Looks at what a connection's peer has sent before its TLS handshake (peeked, left
    // unread; woken: its notifier woke for it) and, once its ClientHello has arrived
    // whole, lines it up for a slot.
    void greetingArrived(Connection* connection, bool woken);
    // A ready connection takes a slot of its address, or waits for one.
    void ready(Connection* connection);
    // Makes the socket of a connection and starts its TLS handshake (or, plain, its
    // upgrade); false when the connection is closed instead.
    bool open(Connection* connection);
    void handOver(Connection* connection);
    // The connection's slot is free: the next ready connection of its address starts.
    void slotReturned(Connection* connection);
    void released(Connection* connection);
    // It counts no more among its address's connections without a session.
    void leaveWithoutSession(Connection* connection);
    // Its notifier, while its ClientHello had not arrived whole, is gone.
    static void stopWatching(Connection* connection);
    // Closes a connection that has no socket yet.
    static void discard(Connection* connection);
    // Closes a connection whatever its stage.
    static void end(Connection* connection);
    void heard(Connection* connection);
    int maxHandshakes() const;
    // Aborts an upgraded connection with more bytes unsent than its bound; false when it did.
    bool withinUnsentBound(Connection* connection);

    QWebSocketServer* server_;
    std::unique_ptr<QSslConfiguration> tls_;
    Limits limits_;
    QTcpServer* tcpServer_ = nullptr;
    QString boundAddress_;
    QSocketNotifier* notifier_ = nullptr;
    server::PeerConnectionCounter open_;
    server::PeerConnectionCounter unauthenticated_;
    // Only for its once-a-minute reports of the addresses whose connections gave way.
    server::PeerConnectionCounter evictions_{0};
    QHash<QString, Handshakes> handshakes_;
    // By their socket, from the socket's start until it is gone.
    QHash<QTcpSocket*, Connection*> connections_;
    // The one whose bytes the WebSocket server looks at (see handOver); null once deleted.
    QPointer<Connection> upgrading_;
    // The upgraded ones by their WebSocket, until released.
    QHash<QWebSocket*, Connection*> upgraded_;
    // Per address, its admitted connections without a session, from the accept until
    // released or authenticated: those that may give way.
    QHash<QString, QSet<Connection*>> withoutSession_;
    // Counts each time a peer is heard from: the order in which peers last sent bytes.
    quint64 heardCount_ = 0;
    // Where greetings are peeked into.
    std::vector<unsigned char> peekBuffer_;
};

} // namespace host
} // namespace vantor
