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
    static QString keyOf(QHostAddress const& address, quint16 port);

    QWebSocketServer* server_;
    std::unique_ptr<QSslConfiguration> tls_;
    Limits limits_;
    QTcpServer* tcpServer_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    server::PeerConnectionCounter open_;
    server::PeerConnectionCounter unauthenticated_;
    QHash<QString, Handshakes> handshakes_;
    // By peer "address|port", from the socket's start until it is gone.
    QHash<QString, Connection*> connections_;
    // The upgraded ones by their WebSocket, until released.
    QHash<QWebSocket*, Connection*> upgraded_;
};

} // namespace host
} // namespace vantor
