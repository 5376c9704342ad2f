#include "host/net/signal/SignalListener.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace vantor {
namespace host {

namespace {

// Connections accepted in one turn of the event loop at most, so that a flood of
// connections waits in the kernel's queue rather than holding the signal thread.
constexpr int acceptBatch = 64;
// The kernel's queue of connections not yet accepted.
constexpr int listenBacklog = SOMAXCONN;
// After the process ran out of descriptors, accepting pauses this long.
constexpr int acceptPauseMs = 100;
// An upgraded connection's bytes read at a time at most (its socket's read buffer): no
// less than the largest frame a client may send (SignalServer takes 64 KiB) and its
// header, since Qt's WebSocket takes a frame's payload only once all of it is buffered
// and would wait for the rest of a larger one for ever.
constexpr qint64 readBytesPerTurn = 64 * 1024 + 14;

} // namespace

// One admitted connection from its socket's start until the socket is gone (a child of
// the socket, so whoever owns the socket ends it): what it counts of its address.
class SignalListener::Connection : public QObject
{
public:
    Connection(SignalListener* listener, QTcpSocket* socket, QString address, bool handshaking)
        : QObject(socket)
        , listener(listener)
        , address(std::move(address))
        , tcpSocket(socket)
        , handshaking(handshaking)
    {
        deadline.setSingleShot(true);
    }
    ~Connection() override { release(); }

    // Its counts are given back: as its socket closes, or at the latest as it is deleted.
    void release()
    {
        if (listener && !released) {
            released = true;
            listener->released(this);
        }
    }

    QTcpSocket* socket() const { return tcpSocket; }

    SignalListener* listener; // null once the listener has closed
    const QString address;
    // Its parent, kept as the connection's key while the socket is being deleted too.
    QTcpSocket* const tcpSocket;
    bool handshaking;
    bool handedOver = false;
    bool upgraded = false;
    bool authenticated = false;
    bool released = false;
    QWebSocket* webSocket = nullptr; // once upgraded
    QTimer deadline;
};

SignalListener::SignalListener(QWebSocketServer* server, QSslConfiguration const* tls, Limits const& limits,
                               QObject* parent)
    : QObject(parent)
    , server_(server)
    , tls_(tls ? new QSslConfiguration(*tls) : nullptr)
    , limits_(limits)
    , open_(std::max(0, limits.maxConnectionsPerPeer))
    , unauthenticated_(std::max(1, limits.maxUnauthenticatedPerPeer))
{
}

SignalListener::~SignalListener()
{
    close();
}

bool SignalListener::listen(QHostAddress const& address, quint16 port, QString* error)
{
    // QTcpServer binds and listens as it always did; its own accepting is paused for good,
    // and the listener accepts from its socket itself, so that it sees a peer's address
    // before a socket object or any TLS work exists for it.
    tcpServer_ = new QTcpServer(this);
    if (!tcpServer_->listen(address, port)) {
        if (error)
            *error = tcpServer_->errorString();
        return false;
    }
    tcpServer_->pauseAccepting();
    const int descriptor = static_cast<int>(tcpServer_->socketDescriptor());
    // A longer queue than Qt's (50): a flood's connections are refused quickly, but others
    // behind them are not dropped by the kernel meanwhile.
    ::listen(descriptor, listenBacklog);
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptSome(); });
    return true;
}

quint16 SignalListener::port() const
{
    return tcpServer_ ? tcpServer_->serverPort() : 0;
}

void SignalListener::close()
{
    if (notifier_) {
        notifier_->setEnabled(false);
        delete notifier_;
        notifier_ = nullptr;
    }
    if (tcpServer_)
        tcpServer_->close();
    for (auto it = handshakes_.begin(); it != handshakes_.end(); ++it)
        for (Waiting const& waiting : it->waiting)
            ::close(waiting.descriptor);
    handshakes_.clear();
    const auto connections = connections_.values();
    connections_.clear();
    upgraded_.clear();
    upgrading_ = nullptr;
    for (Connection* connection : connections) {
        connection->listener = nullptr;
        if (!connection->upgraded) {
            QTcpSocket* socket = connection->socket();
            socket->abort();
            if (!connection->handedOver)
                socket->deleteLater();
        }
    }
}

void SignalListener::closed(QWebSocket* socket)
{
    if (Connection* connection = upgraded_.value(socket))
        connection->release();
}

bool SignalListener::upgraded(QWebSocket* socket)
{
    // Qt's WebSocket neither takes the socket it wraps as its child nor names it: the server
    // upgrades a socket as it looks at that socket's bytes, and handOver() marks the
    // connection whose bytes it looks at next. The peer's address and port only confirm
    // it: they may be another connection's too, one the listener holds still.
    Connection* connection = upgrading_;
    upgrading_ = nullptr;
    if (!connection || connection->upgraded || !connection->handedOver || connection->released ||
        socket->peerAddress() != connection->socket()->peerAddress() ||
        socket->peerPort() != connection->socket()->peerPort())
        return false;
    connection->upgraded = true;
    connection->webSocket = socket;
    upgraded_.insert(socket, connection);
    connection->deadline.stop();
    QTcpSocket* tcpSocket = connection->socket();
    disconnect(tcpSocket, &QTcpSocket::readyRead, connection, nullptr);
    // What one arrival makes the host answer (a pong per ping) is bounded by what is read.
    tcpSocket->setReadBufferSize(readBytesPerTurn);
    // Queued after the WebSocket's own handling of the bytes (queued too, and connected
    // first), so that the pongs it wrote for them are counted.
    connect(tcpSocket, &QTcpSocket::readyRead, connection, [this, connection] { withinUnsentBound(connection); },
            Qt::QueuedConnection);
    return true;
}

bool SignalListener::sent(QWebSocket* socket)
{
    Connection* connection = upgraded_.value(socket);
    return !connection || withinUnsentBound(connection);
}

bool SignalListener::withinUnsentBound(Connection* connection)
{
    if (connection->released)
        return true;
    QTcpSocket* tcpSocket = connection->socket();
    auto* tlsSocket = qobject_cast<QSslSocket*>(tcpSocket);
    const auto unsent = [tcpSocket, tlsSocket] {
        return tcpSocket->bytesToWrite() + (tlsSocket ? tlsSocket->encryptedBytesToWrite() : 0);
    };
    const qint64 bound =
        connection->authenticated ? limits_.maxUnsentBytesWithSession : limits_.maxUnsentBytesWithoutSession;
    if (unsent() <= bound)
        return true;
    // What the kernel takes now is not waiting: the socket would write it on its next turn.
    tcpSocket->flush();
    if (unsent() <= bound)
        return true;
    if (connection->authenticated)
        qWarning().noquote() << QStringLiteral("Signal channel: closed a connection from %1 with a session: it read "
                                               "nothing while more than %2 KiB waited to be sent to it")
                                    .arg(connection->address)
                                    .arg(bound / 1024);
    QWebSocket* webSocket = connection->webSocket;
    connection->release();
    webSocket->abort();
    return false;
}

void SignalListener::authenticated(QWebSocket* socket)
{
    Connection* connection = upgraded_.value(socket);
    if (!connection || connection->authenticated)
        return;
    connection->authenticated = true;
    unauthenticated_.release(connection->address.toStdString());
}

void SignalListener::acceptSome()
{
    const int listening = static_cast<int>(tcpServer_->socketDescriptor());
    for (int i = 0; i < acceptBatch; ++i) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int descriptor =
            ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The queued connection stays in the kernel's queue until descriptors are free.
                notifier_->setEnabled(false);
                QTimer::singleShot(acceptPauseMs, this, [this] {
                    if (notifier_)
                        notifier_->setEnabled(true);
                });
                return;
            }
            // A connection that failed before it was accepted (reset, a network error).
            continue;
        }
        admit(descriptor, QHostAddress(reinterpret_cast<sockaddr*>(&peer)));
    }
}

void SignalListener::admit(int descriptor, QHostAddress const& peer)
{
    const QString address = peer.toString();
    const std::string counted = address.toStdString();
    // Closed at once, before any TLS work; the address is logged at most once a minute.
    const auto refuse = [descriptor, &address, &counted](server::PeerConnectionCounter& counter, QString const& what) {
        ::close(descriptor);
        if (counter.reportRefusal(counted))
            qWarning().noquote() << QStringLiteral("Signal channel: connection from %1 refused: the address holds %2 "
                                                   "%3 (further refusals of it are not logged for a minute)")
                                        .arg(address)
                                        .arg(counter.cap())
                                        .arg(what);
    };
    if (!open_.acquire(counted)) {
        refuse(open_, QStringLiteral("connections, its cap"));
        return;
    }
    if (!unauthenticated_.acquire(counted)) {
        open_.release(counted);
        refuse(unauthenticated_, QStringLiteral("connections without a session"));
        return;
    }
    Waiting waiting;
    waiting.descriptor = descriptor;
    waiting.address = address;
    waiting.deadline = QDeadlineTimer(limits_.handshakeTimeoutMs);
    if (tls_) {
        Handshakes& handshakes = handshakes_[address];
        if (handshakes.running >= maxHandshakes()) {
            handshakes.waiting.enqueue(waiting);
            return;
        }
        ++handshakes.running;
    }
    if (!open(waiting))
        forget(address, tls_ != nullptr);
}

bool SignalListener::open(Waiting const& waiting)
{
    const bool handshaking = tls_ != nullptr;
    if (waiting.deadline.hasExpired()) {
        ::close(waiting.descriptor);
        return false;
    }
    QTcpSocket* socket = handshaking ? new QSslSocket : new QTcpSocket;
    if (!socket->setSocketDescriptor(waiting.descriptor)) {
        ::close(waiting.descriptor);
        delete socket;
        return false;
    }
    auto* connection = new Connection(this, socket, waiting.address, handshaking);
    connections_.insert(socket, connection);
    connect(&connection->deadline, &QTimer::timeout, connection, [connection] {
        // Once handed over, the WebSocket server deletes the socket as it disconnects.
        QTcpSocket* late = connection->socket();
        connection->release();
        late->abort();
        if (!connection->handedOver)
            late->deleteLater();
    });
    connection->deadline.start(std::max<qint64>(1, waiting.deadline.remainingTime()));
    if (!handshaking) {
        handOver(connection);
        return true;
    }
    auto* tlsSocket = static_cast<QSslSocket*>(socket);
    connect(tlsSocket, &QSslSocket::encrypted, connection, [this, connection] { handOver(connection); });
    connect(tlsSocket, &QSslSocket::disconnected, connection, [connection, tlsSocket] {
        connection->release();
        tlsSocket->deleteLater();
    });
    connect(tlsSocket, &QAbstractSocket::errorOccurred, connection, [connection, tlsSocket](QAbstractSocket::SocketError) {
        connection->release();
        tlsSocket->abort();
        tlsSocket->deleteLater();
    });
    tlsSocket->setSslConfiguration(*tls_);
    tlsSocket->startServerEncryption();
    return true;
}

void SignalListener::handOver(Connection* connection)
{
    QTcpSocket* socket = connection->socket();
    if (connection->handshaking) {
        connection->handshaking = false;
        handshakeEnded(connection->address);
    }
    // From here the WebSocket server owns the socket; only the deadline and the bound on
    // the upgrade request stay the listener's.
    disconnect(socket, nullptr, connection, nullptr);
    connection->handedOver = true;
    connect(socket, &QTcpSocket::disconnected, connection, [connection] { connection->release(); });
    // The server looks at the bytes of a socket it is handed in a slot queued on each of its
    // arrivals (or at once, as it is handed over), and upgrades it there: queued before
    // that slot, and around the hand-over, the connection is marked as the one looked at, so
    // that upgraded() knows which socket the new WebSocket wraps.
    connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { upgrading_ = connection; },
            Qt::QueuedConnection);
    upgrading_ = connection;
    server_->handleConnection(socket);
    if (connection->upgraded || connection->released)
        return;
    // Connected after the server's own handler, so that on each arrival the server's look
    // at the bytes (queued) comes before a close queued here (it would warn of a closed
    // socket otherwise).
    const qint64 limit = limits_.maxUpgradeRequestBytes;
    connect(socket, &QTcpSocket::readyRead, connection, [connection, socket, limit] {
        // The server reads the request once it has ended; one that has not ended within
        // the limit is not kept.
        if (socket->bytesAvailable() > limit && !socket->peek(limit + 4).contains("\r\n\r\n")) {
            connection->release();
            disconnect(socket, &QTcpSocket::readyRead, connection, nullptr);
            QMetaObject::invokeMethod(connection, [socket] { socket->abort(); }, Qt::QueuedConnection);
        }
    });
}

void SignalListener::handshakeEnded(QString const& address)
{
    auto found = handshakes_.find(address);
    if (found == handshakes_.end())
        return;
    --found->running;
    // The next waiting connections of the address start; those past their time are closed.
    while (found->running < maxHandshakes() && !found->waiting.isEmpty()) {
        const Waiting next = found->waiting.dequeue();
        ++found->running;
        const bool opened = open(next);
        found = handshakes_.find(address);
        if (found == handshakes_.end())
            return;
        if (!opened) {
            --found->running;
            forget(address, false);
        }
    }
    if (found->running <= 0 && found->waiting.isEmpty())
        handshakes_.erase(found);
}

void SignalListener::released(Connection* connection)
{
    if (upgrading_ == connection)
        upgrading_ = nullptr;
    connections_.remove(connection->socket());
    if (connection->webSocket)
        upgraded_.remove(connection->webSocket);
    const std::string address = connection->address.toStdString();
    open_.release(address);
    if (!connection->authenticated)
        unauthenticated_.release(address);
    if (connection->handshaking) {
        connection->handshaking = false;
        handshakeEnded(connection->address);
    }
}

void SignalListener::forget(QString const& address, bool handshaking)
{
    open_.release(address.toStdString());
    unauthenticated_.release(address.toStdString());
    if (handshaking)
        handshakeEnded(address);
}

int SignalListener::maxHandshakes() const
{
    return std::max(1, limits_.maxHandshakesPerPeer);
}

} // namespace host
} // namespace vantor
