#pragma once

#include "host/net/server/PeerConnectionCounter.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QQueue>
#include <QSslConfiguration>
#include <QString>

#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vantor {
namespace host {

// Takes the signal channel's TCP connections itself, so that it sees each peer's address
// before any TLS work, and hands those it admits, encrypted, to the WebSocket server for
// their upgrade (QWebSocketServer::handleConnection).
//
// Per address: at most maxConnectionsPerPeer connections (0: no cap), and of them at most
// maxUnauthenticatedPerPeer not yet authenticated (accepted, in their TLS handshake, in
// their upgrade, or upgraded without a valid token yet). A connection beyond either is
// closed as soon as it is accepted, before any TLS work, and the address is logged as a
// warning at most once a minute for each of the two. At most maxHandshakesPerPeer TLS
// handshakes of one address run at once; its other admitted connections wait unread until
// one ends. A connection must be accepted, encrypted and upgraded within
// handshakeTimeoutMs, and its upgrade request must end within maxUpgradeRequestBytes:
// otherwise it is closed.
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

    // Listens; false with a reason in *error when it cannot.
    bool listen(QHostAddress const& address, quint16 port, QString* error);
    quint16 port() const;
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
    // An admitted connection that waits for one of its address's handshakes to end.
    struct Waiting {
        int descriptor = -1;
        QString address;
        QDeadlineTimer deadline;
    };
    struct Handshakes {
        int running = 0;
        QQueue<Waiting> waiting;
    };

    void acceptSome();
    void admit(int descriptor, QHostAddress const& address);
    // Makes the socket of an admitted connection and starts its TLS handshake (or, plain,
    // its upgrade); false when the connection is closed instead (past its time, or no
    // socket could be made of it) and is to be forgotten.
    bool open(Waiting const& waiting);
    void handOver(Connection* connection);
    void handshakeEnded(QString const& address);
    void released(Connection* connection);
    // Forgets an admitted connection that got no socket.
    void forget(QString const& address, bool handshaking);
    int maxHandshakes() const;
    // Aborts an upgraded connection with more bytes unsent than its bound; false when it did.
    bool withinUnsentBound(Connection* connection);

    QWebSocketServer* server_;
    std::unique_ptr<QSslConfiguration> tls_;
    Limits limits_;
    QTcpServer* tcpServer_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    server::PeerConnectionCounter open_;
    server::PeerConnectionCounter unauthenticated_;
    QHash<QString, Handshakes> handshakes_;
    // By their socket, from the socket's start until it is gone.
    QHash<QTcpSocket*, Connection*> connections_;
    // The one whose bytes the WebSocket server looks at (see handOver).
    Connection* upgrading_ = nullptr;
    // The upgraded ones by their WebSocket, until released.
    QHash<QWebSocket*, Connection*> upgraded_;
};

} // namespace host
} // namespace vantor
