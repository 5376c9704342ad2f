#include "host/net/signal/SignalListener.h"

#include "host/net/server/ListenAddress.h"
#include "host/net/server/PeerKey.h"
#include "host/net/signal/TlsGreeting.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor {
namespace host {

namespace {

// Connections accepted in one turn of the event loop at most, so that a flood of
// connections waits in the kernel's queue rather than holding the signal thread.
constexpr int acceptBatch = 64;
// After the process ran out of descriptors, accepting pauses this long.
constexpr int acceptPauseMs = 100;
// An upgraded connection's bytes read at a time at most (its socket's read buffer): no
// less than the largest frame a client may send (SignalServer takes 64 KiB) and its
// header, since Qt's WebSocket takes a frame's payload only once all of it is buffered
// and would wait for the rest of a larger one for ever.
constexpr qint64 readBytesPerTurn = SignalListener::maxClientFrameBytes + 14;
// A connection that the kernel reports readable with fewer bytes than its ClientHello
// needs (see greetingArrived) is looked at again after this long.
constexpr int greetingPauseMs = 50;

} // namespace

// One admitted connection from its accept until it is closed: what it counts of its
// address and how far it got. Until its socket is made it is the listener's child and
// holds the bare descriptor; from then on it is a child of the socket, so that whoever
// owns the socket ends it.
class SignalListener::Connection : public QObject
{
public:
    Connection(SignalListener* listener, int descriptor, QString address)
        : QObject(listener)
        , listener(listener)
        , descriptor(descriptor)
        , address(std::move(address))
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

    // Once opened.
    QTcpSocket* socket() const { return tcpSocket; }

    SignalListener* listener; // null once the listener has closed
    int descriptor;           // -1 once its socket owns it
    const QString address;
    QTcpSocket* tcpSocket = nullptr;      // once opened; its key while it is being deleted too
    QSocketNotifier* greeting = nullptr;  // while its ClientHello has not arrived whole
    int lowWater = 1;                     // the bytes that wake its notifier
    int seen = 0;                         // bytes of its ClientHello seen so far
    quint64 lastHeard = 0;                // when its peer last sent bytes (SignalListener::heard)
    bool greeted = false;                 // its ClientHello has arrived whole (plain: any bytes)
    bool queued = false;                  // waits for a handshake slot
    bool holdsSlot = false;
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
    , peekBuffer_(TlsGreeting::maxBytes)
{
}

SignalListener::~SignalListener()
{
    close();
}

bool SignalListener::listen(QString const& address, quint16 port, QString* error)
{
    // The listening socket is bound as the host server's (SO_REUSEADDR alone), with the
    // kernel's longest queue (Qt's is 50): a flood's connections are refused quickly, but
    // others behind them are not dropped by the kernel meanwhile. QTcpServer holds it with
    // its own accepting paused for good, and the listener accepts from it itself, so that
    // it sees a peer's address before a socket object or any TLS work exists for it.
    QString reason;
    const QStringList addresses = server::ListenAddress::resolve(address, &reason);
    QString bound;
    const int descriptor = addresses.isEmpty() ? -1 : server::ListenAddress::listen(addresses, port, &bound, &reason);
    if (descriptor < 0) {
        if (error)
            *error = reason;
        return false;
    }
    tcpServer_ = new QTcpServer(this);
    if (!tcpServer_->setSocketDescriptor(descriptor)) {
        if (error)
            *error = tcpServer_->errorString();
        ::close(descriptor);
        return false;
    }
    tcpServer_->pauseAccepting();
    boundAddress_ = bound;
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
    QSet<Connection*> connections;
    for (Connection* connection : qAsConst(connections_))
        connections.insert(connection);
    for (auto const& unauthenticated : qAsConst(withoutSession_))
        connections.unite(unauthenticated);
    handshakes_.clear();
    connections_.clear();
    upgraded_.clear();
    withoutSession_.clear();
    upgrading_ = nullptr;
    for (Connection* connection : qAsConst(connections)) {
        connection->listener = nullptr;
        if (!connection->tcpSocket) {
            ::close(connection->descriptor);
            delete connection;
        } else if (!connection->upgraded) {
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
    leaveWithoutSession(connection);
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
    const QString address = QString::fromStdString(server::PeerKey::of(peer.toString().toStdString()));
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
    // A bound that is full takes one more once one of the address's connections without a
    // session has given way.
    if (!open_.acquire(counted) && !(evictFor(address) && open_.acquire(counted))) {
        refuse(open_, QStringLiteral("connections, its cap"));
        return;
    }
    if (!unauthenticated_.acquire(counted) && !(evictFor(address) && unauthenticated_.acquire(counted))) {
        open_.release(counted);
        refuse(unauthenticated_, QStringLiteral("connections without a session"));
        return;
    }
    auto* connection = new Connection(this, descriptor, address);
    withoutSession_[address].insert(connection);
    heard(connection);
    connect(&connection->deadline, &QTimer::timeout, connection, [connection] { end(connection); });
    connection->deadline.start(limits_.handshakeTimeoutMs);
    if (!tls_) {
        if (!open(connection))
            discard(connection);
        return;
    }
    // Until its ClientHello is there, the connection costs its descriptor and a notifier.
    connection->greeting = new QSocketNotifier(descriptor, QSocketNotifier::Read, connection);
    connect(connection->greeting, &QSocketNotifier::activated, connection,
            [this, connection] { greetingArrived(connection, true); });
}

bool SignalListener::evictFor(QString const& address)
{
    QSet<Connection*> lookedAt;
    for (;;) {
        auto found = withoutSession_.find(address);
        if (found == withoutSession_.end() || found->isEmpty())
            return false;
        // Those that have sent nothing the host could work on first: one that came later
        // but is silent or stalled before its ClientHello has ended goes before one that is
        // talking (otherwise connections reopened faster than a client answers would push
        // it out).
        Connection* quietest = *std::min_element(found->cbegin(), found->cend(), [](Connection* a, Connection* b) {
            return std::make_pair(a->greeted, a->lastHeard) < std::make_pair(b->greeted, b->lastHeard);
        });
        // Its ClientHello may have come since its notifier last woke (accepts that came
        // at once run before it): a look first, once.
        if (quietest->greeting && !lookedAt.contains(quietest)) {
            lookedAt.insert(quietest);
            greetingArrived(quietest, false);
            if (quietest->released)
                return true; // it was gone: its place is free
            continue;
        }
        if (evictions_.reportRefusal(address.toStdString()))
            qWarning().noquote() << QStringLiteral("Signal channel: a connection from %1 without a session was "
                                                   "closed for a newer one: the address held all the connections it "
                                                   "may (further closings of its connections are not logged for a "
                                                   "minute)")
                                        .arg(address);
        end(quietest);
        return true;
    }
}

void SignalListener::greetingArrived(Connection* connection, bool woken)
{
    const ssize_t size =
        ::recv(connection->descriptor, peekBuffer_.data(), peekBuffer_.size(), MSG_PEEK | MSG_DONTWAIT);
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (size <= 0) {
        discard(connection); // the peer went, or the connection failed
        return;
    }
    if (size > connection->seen) {
        connection->seen = int(size);
        heard(connection);
    }
    const TlsGreeting greeting = TlsGreeting::scan(peekBuffer_.data(), int(size));
    if (greeting.state == TlsGreeting::Bad) {
        discard(connection);
        return;
    }
    // The notifier wakes once the bytes it waits for are there (SO_RCVLOWAT), or when the
    // peer has ended its sending or the connection failed: then fewer mean the ClientHello
    // will not end. Fewer also come with a wake that was due before the mark was raised
    // (evictFor looks at a connection whose wake is pending), or while the kernel is short
    // of memory for the socket or its receive window is small: the rest may still come, and
    // the connection waits for it (its deadline bounds that).
    if (woken && size < connection->lowWater) {
        pollfd state {connection->descriptor, POLLIN | POLLRDHUP, 0};
        const bool polled = ::poll(&state, 1, 0) > 0;
        if (polled && (state.revents & (POLLRDHUP | POLLERR | POLLHUP))) {
            discard(connection);
            return;
        }
        if (polled && (state.revents & POLLIN)) {
            // Still readable: left on, its notifier would wake again and again.
            connection->greeting->setEnabled(false);
            QTimer::singleShot(greetingPauseMs, connection, [connection] {
                if (connection->greeting)
                    connection->greeting->setEnabled(true);
            });
        }
    }
    if (greeting.state == TlsGreeting::Partial) {
        if (::setsockopt(connection->descriptor, SOL_SOCKET, SO_RCVLOWAT, &greeting.needed, sizeof greeting.needed) != 0)
            discard(connection);
        else
            connection->lowWater = greeting.needed;
        return;
    }
    connection->greeted = true;
    stopWatching(connection);
    const int one = 1;
    if (connection->lowWater != one &&
        ::setsockopt(connection->descriptor, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one) != 0) {
        discard(connection);
        return;
    }
    ready(connection);
}

void SignalListener::ready(Connection* connection)
{
    Handshakes& handshakes = handshakes_[connection->address];
    if (handshakes.running >= maxHandshakes()) {
        handshakes.waiting.enqueue(connection);
        connection->queued = true;
        return;
    }
    ++handshakes.running;
    connection->holdsSlot = true;
    if (!open(connection))
        discard(connection);
}

bool SignalListener::open(Connection* connection)
{
    const bool handshaking = tls_ != nullptr;
    QTcpSocket* socket = handshaking ? new QSslSocket : new QTcpSocket;
    if (!socket->setSocketDescriptor(connection->descriptor)) {
        delete socket;
        return false;
    }
    connection->descriptor = -1;
    connection->setParent(socket);
    connection->tcpSocket = socket;
    connections_.insert(socket, connection);
    if (!handshaking) {
        handOver(connection);
        return true;
    }
    auto* tlsSocket = static_cast<QSslSocket*>(socket);
    connect(tlsSocket, &QSslSocket::encrypted, connection, [this, connection] { handOver(connection); });
    // The socket writes its answer to the ClientHello once it has worked it out: the
    // handshake waits for its peer from then on, and needs no slot for it.
    connect(tlsSocket, &QSslSocket::encryptedBytesWritten, connection, [this, connection] {
        if (connection->holdsSlot)
            slotReturned(connection);
    });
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
    if (connection->holdsSlot)
        slotReturned(connection);
    heard(connection); // its handshake has ended: the peer's last flight has arrived
    // From here the WebSocket server owns the socket; only the deadline, the bound on the
    // upgrade request and when its peer last sent bytes stay the listener's.
    disconnect(socket, nullptr, connection, nullptr);
    connection->handedOver = true;
    connect(socket, &QTcpSocket::disconnected, connection, [connection] { connection->release(); });
    // The upgrade request, frames and pongs: for as long as the socket lives.
    connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
        connection->greeted = true;
        heard(connection);
    });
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

void SignalListener::slotReturned(Connection* connection)
{
    connection->holdsSlot = false;
    auto found = handshakes_.find(connection->address);
    if (found == handshakes_.end())
        return;
    --found->running;
    // The next ready connections of the address start. One whose handshake fails as it is
    // opened gives its slot back at once, in here again, which may erase the address's
    // entry: it is looked up again after each.
    const QString address = connection->address;
    while (found != handshakes_.end() && found->running < maxHandshakes() && !found->waiting.isEmpty()) {
        Connection* next = found->waiting.dequeue();
        next->queued = false;
        ++found->running;
        next->holdsSlot = true;
        const bool opened = open(next);
        found = handshakes_.find(address);
        if (opened)
            continue;
        next->holdsSlot = false;
        if (found != handshakes_.end())
            --found->running;
        discard(next);
    }
    if (found != handshakes_.end() && found->running <= 0 && found->waiting.isEmpty())
        handshakes_.erase(found);
}

void SignalListener::released(Connection* connection)
{
    if (upgrading_ == connection)
        upgrading_ = nullptr;
    if (connection->tcpSocket)
        connections_.remove(connection->tcpSocket);
    if (connection->webSocket)
        upgraded_.remove(connection->webSocket);
    open_.release(connection->address.toStdString());
    if (!connection->authenticated)
        leaveWithoutSession(connection);
    if (connection->queued) {
        connection->queued = false;
        auto found = handshakes_.find(connection->address);
        if (found != handshakes_.end()) {
            found->waiting.removeOne(connection);
            if (found->running <= 0 && found->waiting.isEmpty())
                handshakes_.erase(found);
        }
    }
    if (connection->holdsSlot)
        slotReturned(connection);
}

void SignalListener::leaveWithoutSession(Connection* connection)
{
    unauthenticated_.release(connection->address.toStdString());
    auto found = withoutSession_.find(connection->address);
    if (found != withoutSession_.end()) {
        found->remove(connection);
        if (found->isEmpty())
            withoutSession_.erase(found);
    }
}

void SignalListener::stopWatching(Connection* connection)
{
    if (!connection->greeting)
        return;
    connection->greeting->setEnabled(false);
    connection->greeting->deleteLater();
    connection->greeting = nullptr;
}

void SignalListener::discard(Connection* connection)
{
    stopWatching(connection);
    if (connection->descriptor >= 0) {
        ::close(connection->descriptor);
        connection->descriptor = -1;
    }
    connection->deadline.stop();
    connection->release();
    connection->deleteLater();
}

void SignalListener::end(Connection* connection)
{
    if (!connection->tcpSocket) {
        discard(connection);
        return;
    }
    // Once handed over, the WebSocket server deletes the socket as it disconnects.
    QTcpSocket* socket = connection->socket();
    connection->release();
    socket->abort();
    if (!connection->handedOver)
        socket->deleteLater();
}

void SignalListener::heard(Connection* connection)
{
    connection->lastHeard = ++heardCount_;
}

int SignalListener::maxHandshakes() const
{
    return std::max(1, limits_.maxHandshakesPerPeer);
}

} // namespace host
} // namespace vantor
