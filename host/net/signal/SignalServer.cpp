/*
 * Runs a WebSocket channel on a thread of its own that pushes dispatcher signals and task progress
 * to clients once they have proved a token. SignalServer is the front used from other threads: its
 * calls reach the Channel, which lives in thread_, through QMetaObject::invokeMethod, and most of
 * them block until the channel has answered. Channel owns the QWebSocketServer, a SignalListener
 * that accepts connections and keeps the per-peer bounds, a sweep timer and a map from each socket
 * to its Client state. A socket enters the map on accept, is authenticated by its first text frame
 * and is kept alive by pings. It leaves the map in gone(), which reports a token's last
 * disconnection.
 */
#include "host/net/signal/SignalServer.h"

#include "host/net/signal/SignalListener.h"

#include "host/net/auth/IAuthenticationService.h"
#include "host/net/dispatcher/IDispatcher.h"
#include "host/net/server/ListenAddress.h"
#include "host/core/crypto/PrivateKeyPem.h"
#include "host/core/serialization/JsonDocumentReader.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

using vexo::serialization::JsonDocumentReader;

namespace vantor {
namespace host {

namespace {

// Builds the compact JSON text of one frame; an empty service or message is still sent as an empty
// string field, as in the welcome frame.
QString frame(QString const& kind, QString const& service, QString const& message)
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), kind);
    object.insert(QStringLiteral("service"), service);
    object.insert(QStringLiteral("message"), message);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The WebSocket server and its clients; lives and runs in the signal thread.
class SignalServer::Channel : public QObject
{
public:
    // Only stores the options and shares the service. Server, listener and timer are made in
    // start(), which runs on the signal thread, so they belong to that thread.
    Channel(Options const& options, std::shared_ptr<common::IAuthenticationService> authentication)
        : options_(options)
        , authentication_(std::move(authentication))
    {
    }

    bool start(QString const& bindAddress, QString* error)
    {
        // Parented to the channel, so it is destroyed with it.
        server_ = new QWebSocketServer(QStringLiteral("Vantor signals"),
                                       options_.plain ? QWebSocketServer::NonSecureMode : QWebSocketServer::SecureMode,
                                       this);
        // In plain mode this configuration is never filled in, and the listener gets nullptr
        // instead of it.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!options_.plain) {
            const auto chain = QSslCertificate::fromPath(options_.certificatePath, QSsl::Pem);
            QFile keyFile(options_.keyPath);
            QByteArray keyBytes;
            if (keyFile.open(QIODevice::ReadOnly))
                keyBytes = keyFile.readAll();
            const QSslKey key = common::PrivateKeyPem::read(keyBytes);
            // Either failure stops start() before anything listens; the reason is written only
            // when the caller passed a pointer for it.
            if (chain.isEmpty() || key.isNull()) {
                if (error)
                    *error = QStringLiteral("cannot read the certificate or key for the signal channel");
                return false;
            }
            tls.setLocalCertificateChain(chain);
            tls.setPrivateKey(key);
            // Clients are not asked for certificates; they prove who they are with their token
            // once the socket is up.
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        }
        // The listener accepts the connections and runs their TLS handshakes; the
        // WebSocket server upgrades those it hands over.
        SignalListener::Limits limits;
        limits.maxConnectionsPerPeer = options_.maxConnectionsPerPeer;
        limits.maxUnauthenticatedPerPeer = options_.maxUnauthenticatedPerPeer;
        limits.handshakeTimeoutMs = options_.handshakeTimeoutMs;
        limits.maxHandshakesPerPeer = options_.maxHandshakesPerPeer;
        limits.maxUnsentBytesWithoutSession = options_.maxUnsentBytesWithoutSession;
        limits.maxUnsentBytesWithSession = options_.maxUnsentBytesWithSession;
        listener_ = new SignalListener(server_, options_.plain ? nullptr : &tls, limits, this);
        // One newConnection may stand for several pending sockets, so accept() drains them all.
        connect(server_, &QWebSocketServer::newConnection, this, [this] { accept(); });
        QString reason;
        // An explicit bindAddress takes precedence over options_.address for listening, while the
        // error text still names options_.address.
        if (!listener_->listen(bindAddress.isEmpty() ? options_.address : bindAddress, options_.port, &reason)) {
            if (error)
                *error = QStringLiteral("cannot listen on %1 for the signal channel: %2")
                             .arg(server::ListenAddress::withPort(options_.address, options_.port), reason);
            return false;
        }
        // The interval is at least 50 ms. With the default 10000 and silenceLimitMs 0 the limit is
        // 20000, so a client is dropped by the first sweep that finds it unheard for more than
        // 20000 ms.
        const int interval = std::max(50, options_.pingIntervalMs);
        limitMs_ = options_.silenceLimitMs > 0 ? options_.silenceLimitMs : 2 * interval;
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, [this] { sweep(); });
        timer_->start(interval);
        return true;
    }

    // Sockets are only asked to close here; their entries leave clients_ later, in gone(), when
    // each one signals disconnected. The keys are copied first so that the loop does not walk a
    // map that gone() may change.
    void stop()
    {
        if (timer_)
            timer_->stop();
        const auto sockets = clients_.keys();
        for (QWebSocket* socket : sockets)
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        if (listener_)
            listener_->close();
    }

    // 0 and an empty string until start() has created the listener.
    quint16 port() const { return listener_ ? listener_->port() : 0; }
    QString boundAddress() const { return listener_ ? listener_->boundAddress() : QString(); }

    void broadcast(QString const& text)
    {
        // Every authenticated client gets the frame; a socket that has not been welcomed yet gets
        // nothing.
        sendToEach(text, [](Client const&) { return true; });
    }

    void sendTo(QString const& token, QString const& text)
    {
        // One token may have several sockets, and each authenticated one with that token gets the
        // frame.
        sendToEach(text, [&token](Client const& client) { return client.token == token; });
    }

    // The entries leave clients_ in gone(), and the last one of the token there calls
    // onDisconnect.
    void closeToken(QString const& token)
    {
        const auto sockets = clients_.keys();
        for (QWebSocket* socket : sockets)
            if (clients_.value(socket).token == token)
                socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Session ended"));
    }

    // Counts authenticated sockets, not distinct tokens: two sockets with one token count as two.
    int clientCount() const
    {
        int n = 0;
        for (auto const& client : clients_)
            if (client.authenticated)
                ++n;
        return n;
    }

    // Set on the signal thread by setDisconnectHandler() and called only from gone(); when it is
    // empty, nobody is told.
    std::function<void(QString const&)> onDisconnect;

private:
    // Per-socket state. heard is restarted by every pong or frame and read by sweep() against
    // limitMs_.
    struct Client {
        QString token;
        bool authenticated = false;
        QElapsedTimer heard;
    };

    void accept()
    {
        // Each socket is reparented to the channel. A socket the listener does not confirm as
        // upgraded is aborted and freed without ever entering clients_.
        while (QWebSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            if (!listener_->upgraded(socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // Clients only ever send their token: nothing large is taken in.
            socket->setMaxAllowedIncomingFrameSize(SignalListener::maxClientFrameBytes);
            socket->setMaxAllowedIncomingMessageSize(SignalListener::maxClientFrameBytes);
            Client client;
            client.heard.start();
            // The entry exists from here on, unauthenticated, so sweep() pings the socket and
            // applies the silence limit even before its token arrives.
            clients_.insert(socket, client);
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket](QString const& message) { received(socket, message); });
            connect(socket, &QWebSocket::pong, this, [this, socket] { heard(socket); });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] { gone(socket); });
            // The timer's context is the socket, so it never fires for a deleted one. It looks the
            // socket up again because gone() may have removed it by then. With the default 10000
            // ms, a socket that has not been welcomed 10 s after its upgrade is aborted.
            QTimer::singleShot(options_.authenticationTimeoutMs, socket, [this, socket] {
                auto found = clients_.find(socket);
                if (found != clients_.end() && !found->authenticated)
                    socket->abort();
            });
        }
    }

    // To each authenticated client the filter takes. A client that does not read is aborted
    // as it is sent to, and gone from clients_ then.
    template <typename Filter>
    void sendToEach(QString const& text, Filter filter)
    {
        const auto sockets = clients_.keys();
        for (QWebSocket* socket : sockets) {
            // Looked up again for each key, because a send may have aborted an earlier socket and
            // removed it from the map during this loop.
            auto found = clients_.find(socket);
            if (found != clients_.end() && found->authenticated && filter(*found))
                send(socket, text);
        }
    }

    void send(QWebSocket* socket, QString const& text)
    {
        socket->sendTextMessage(text);
        // Every write here is followed by listener_->sent(), as are the pings and the refusal
        // close, so the listener sees each addition to what waits unsent.
        listener_->sent(socket);
    }

    // A pong counts as a sign of life; a pong from a socket already removed is ignored.
    void heard(QWebSocket* socket)
    {
        auto found = clients_.find(socket);
        if (found != clients_.end())
            found->heard.restart();
    }

    // Any frame restarts the silence timer, even one from an authenticated client, which is
    // otherwise ignored. For an unauthenticated socket the frame must carry a non-empty auth-token
    // with a valid caller context. For example, {"auth-token":"abc"} with a live session is
    // welcomed; a frame without the key, or a server without an authentication service, gets a
    // PolicyViolated close.
    void received(QWebSocket* socket, QString const& message)
    {
        auto found = clients_.find(socket);
        if (found == clients_.end())
            return;
        found->heard.restart();
        if (found->authenticated)
            return; // clients have nothing more to say
        // A missing or non-string auth-token reads as an empty string here and is refused below.
        const QString token =
            JsonDocumentReader::read(message.toUtf8()).object().value(QStringLiteral("auth-token")).toString();
        if (token.isEmpty() || !authentication_ || !authentication_->getCallerContext(token).isValid()) {
            qInfo() << "Signal channel: refused a client without a valid session";
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Authentication required"));
            // The close frame is queued data too, so the listener is told about it like any send.
            listener_->sent(socket);
            return;
        }
        // The token is stored and the listener told before the welcome is queued, so the listener
        // already treats the socket as authenticated when that first frame goes out.
        found->token = token;
        found->authenticated = true;
        listener_->authenticated(socket);
        send(socket, frame(QStringLiteral("welcome"), QString(), QString()));
    }

    // Removes the entry, tells the listener, and frees the socket later because it is still
    // emitting disconnected. onDisconnect fires only for an authenticated socket whose token has
    // no other authenticated socket left. For example, with two sockets of token T, the first
    // close is silent and the second calls onDisconnect(T).
    void gone(QWebSocket* socket)
    {
        auto found = clients_.find(socket);
        if (found == clients_.end())
            return;
        // Copied before the erase, because the iterator's value is gone afterwards.
        const Client client = *found;
        clients_.erase(found);
        listener_->closed(socket);
        socket->deleteLater();
        if (!client.authenticated)
            return;
        for (auto const& other : clients_)
            if (other.authenticated && other.token == client.token)
                return;
        qInfo() << "Signal channel: client disconnected";
        if (onDisconnect)
            onDisconnect(client.token);
    }

    // Pings every client; drops the silent ones and those whose session ended.
    void sweep()
    {
        const auto sockets = clients_.keys();
        for (QWebSocket* socket : sockets) {
            auto found = clients_.find(socket);
            if (found == clients_.end())
                continue;
            // Silence is checked first and applies to every socket, authenticated or not; an
            // aborted socket leaves the map through gone().
            if (found->heard.elapsed() > limitMs_) {
                qInfo() << "Signal channel: a client stopped answering";
                socket->abort();
                continue;
            }
            // Sessions are checked again at each sweep, so a session that ends is closed within
            // about one interval.
            if (found->authenticated &&
                (!authentication_ || !authentication_->getCallerContext(found->token).isValid())) {
                socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Session ended"));
                continue;
            }
            // Only sockets that passed both checks are pinged; their pong restarts heard in
            // heard().
            socket->ping();
            listener_->sent(socket);
        }
    }

    Options options_;
    std::shared_ptr<common::IAuthenticationService> authentication_;
    QWebSocketServer* server_ = nullptr;
    SignalListener* listener_ = nullptr;
    QTimer* timer_ = nullptr;
    // Replaced in start(); this initial value matters only before then.
    int limitMs_ = 20000;
    // Keyed by socket pointer; an entry lives from accept() to gone().
    QMap<QWebSocket*, Client> clients_;
};

// The thread starts right away with only its event loop. The channel is moved into it here, so
// every later call reaches the channel on that thread.
SignalServer::SignalServer(Options options, std::shared_ptr<common::IAuthenticationService> authenticationService)
    : QObject(nullptr)
    , options_(std::move(options))
    , authenticationService_(std::move(authenticationService))
    , thread_(new QThread)
    , channel_(new Channel(options_, authenticationService_))
{
    thread_->setObjectName(QStringLiteral("SignalServer"));
    channel_->moveToThread(thread_);
    thread_->start();
}

// The order matters. Sockets are closed while the thread still runs, then the channel's deletion
// is queued to that thread, and only then is the thread quit and joined before the QThread object
// is deleted.
SignalServer::~SignalServer()
{
    stop();
    // Deleted by the thread as it finishes.
    channel_->deleteLater();
    thread_->quit();
    thread_->wait();
    delete thread_;
}

// Dispatchers without a meta object are ignored. The service name is only the map key; frames
// carry the name argument of each signal instead.
void SignalServer::addDispatcher(QString const& service, std::shared_ptr<server::IDispatcher> dispatcher)
{
    if (!dispatcher || !dispatcher->meta())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dispatchers_.insert(service, dispatcher);
    }
    Channel* channel = channel_;
    // Queued into the signal thread with the channel as context, so frames are built and sent
    // there and the connections end when the channel is deleted.
    connect(dispatcher->meta(), &server::details::IDispatcherMeta::signalDispatch, channel,
            [channel](QString const& name, QString const& message) {
                channel->broadcast(frame(QStringLiteral("signal"), name, message));
            },
            Qt::QueuedConnection);
    connect(dispatcher->meta(), &server::details::IDispatcherMeta::asyncTaskProgress, channel,
            [channel](QString const& name, QString const& token, QString const& message) {
                channel->sendTo(token, frame(QStringLiteral("progress"), name, message));
            },
            Qt::QueuedConnection);
}

// Blocks until the handler is stored on the signal thread, so it is written on the same thread
// that reads it in gone().
void SignalServer::setDisconnectHandler(std::function<void(QString const&)> handler)
{
    Channel* channel = channel_;
    QMetaObject::invokeMethod(channel, [channel, handler] { channel->onDisconnect = handler; },
                              Qt::BlockingQueuedConnection);
}

bool SignalServer::start(QString* error)
{
    return start(QString(), error);
}

// bindAddress, started and reason are captured by reference, which holds only because the call
// blocks until the lambda has run.
bool SignalServer::start(QString const& bindAddress, QString* error)
{
    bool started = false;
    QString reason;
    Channel* channel = channel_;
    QMetaObject::invokeMethod(
        channel, [channel, &bindAddress, &started, &reason] { started = channel->start(bindAddress, &reason); },
        Qt::BlockingQueuedConnection);
    if (!started && error)
        *error = reason;
    return started;
}

void SignalServer::stop()
{
    Channel* channel = channel_;
    // On the signal thread itself a blocking queued call cannot be served, so the channel is
    // called directly there.
    if (QThread::currentThread() == thread_)
        channel->stop();
    else
        QMetaObject::invokeMethod(channel, [channel] { channel->stop(); }, Qt::BlockingQueuedConnection);
}

quint16 SignalServer::port() const
{
    quint16 port = 0;
    Channel* channel = channel_;
    QMetaObject::invokeMethod(channel, [channel, &port] { port = channel->port(); }, Qt::BlockingQueuedConnection);
    return port;
}

QString SignalServer::boundAddress() const
{
    QString address;
    Channel* channel = channel_;
    QMetaObject::invokeMethod(channel, [channel, &address] { address = channel->boundAddress(); },
                              Qt::BlockingQueuedConnection);
    return address;
}

// Uses options_.address rather than the bound address, so a host name stays a name in the URL;
// port() is a blocking call into the signal thread.
QString SignalServer::url() const
{
    return (options_.plain ? QStringLiteral("ws://") : QStringLiteral("wss://")) +
           server::ListenAddress::withPort(options_.address, port());
}

void SignalServer::closeToken(QString const& authToken)
{
    Channel* channel = channel_;
    // Not blocking: the sockets close after this returns, which is why authToken is captured by
    // value.
    QMetaObject::invokeMethod(channel, [channel, authToken] { channel->closeToken(authToken); }, Qt::QueuedConnection);
}

int SignalServer::clientCount() const
{
    int n = 0;
    Channel* channel = channel_;
    // Blocks until the signal thread has counted, so n is read only after it has been written.
    QMetaObject::invokeMethod(channel, [channel, &n] { n = channel->clientCount(); }, Qt::BlockingQueuedConnection);
    return n;
}

} // namespace host
} // namespace vantor
