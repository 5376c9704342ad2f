/*
 * Keeps a WebSocket to the server's signal address in a dedicated thread and routes each message
 * to the remote services registered under its "service" name. Channel owns the socket and lives in
 * that thread. open reads the address, token and CA file from ServerControlService, runs
 * Channel::start in the thread through a blocking queued call, and then waits on a condition
 * variable until the server's "welcome" frame, a disconnection or the time limit. After the
 * welcome, each frame goes to deliver, which picks receivers under servicesMutex_ and calls the
 * handler named by "kind" outside the lock.
 */
#include "host/net/remote/SignalClient.h"

#include "host/net/remote/RemoteServiceBase.h"
#include "host/net/remote/ServerControlService.h"
#include "host/core/serialization/JsonDocumentReader.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QWebSocket>

#include <condition_variable>

using vexo::serialization::JsonDocumentReader;

namespace vantor {
namespace remote {

// The WebSocket and its state; all of it lives and runs in the signal client's thread.
class SignalClient::Channel : public QObject
{
public:
    explicit Channel(SignalClient* owner) : owner_(owner) {}

    // Runs in the channel's thread.
    void start(QUrl const& url, QString const& token, QString const& caFile)
    {
        // Reopening first drops the previous socket and its handlers.
        stop();
        // The socket is a child of the channel, so it lives in the channel's thread and goes with
        // it.
        socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        // TLS applies only to wss. An empty CA file keeps the system's CAs.
        if (url.scheme() == QLatin1String("wss")) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            if (!caFile.isEmpty())
                tls.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            socket_->setSslConfiguration(tls);
        }
        // The handlers capture this socket, not socket_, which stop or a later start may replace.
        QWebSocket* socket = socket_;
        // The token travels as the first frame. The server answers it with "welcome".
        connect(socket, &QWebSocket::connected, this, [socket, token] {
            QJsonObject hello;
            hello.insert(QStringLiteral("auth-token"), token);
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(hello).toJson(QJsonDocument::Compact)));
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this](QString const& frame) {
            // Frames before the welcome are consumed unread. The welcome switches to Open and
            // wakes a waiting open().
            if (!isWelcomed()) {
                if (JsonDocumentReader::read(frame.toUtf8()).object().value(QStringLiteral("kind")).toString() ==
                    QLatin1String("welcome"))
                    setState(State::Open);
                return;
            }
            // deliver, and so every service handler, runs in the channel's thread.
            owner_->deliver(frame);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // A socket that has been replaced no longer reports.
            if (socket != socket_)
                return;
            // Logs unless the close was normal and the state was already Closed.
            if (socket->closeCode() != QWebSocketProtocol::CloseCodeNormal || state() != State::Closed)
                qWarning() << "Signal channel closed:" << socket->closeCode() << socket->closeReason();
            setState(State::Closed);
            emit owner_->disconnected();
        });
        // Connecting is set before open, so a waiter blocks until the welcome or a disconnection.
        setState(State::Connecting);
        socket->open(url);
    }

    void stop()
    {
        if (socket_) {
            QWebSocket* socket = socket_;
            socket_ = nullptr;
            // Cutting the handlers first keeps a deliberate close from logging or emitting
            // disconnected. Deletion is deferred to the event loop.
            socket->disconnect(this);
            socket->close();
            socket->deleteLater();
        }
        // Closed also wakes a waiter, which then returns false.
        setState(State::Closed);
    }

    enum class State { Closed, Connecting, Open };

    State state() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_;
    }
    bool isWelcomed() const { return state() == State::Open; }

    // Returns early on a change. If the server drops the connection before the welcome, the
    // disconnected handler sets Closed and this returns false without waiting out timeoutMs.
    bool waitWhileConnecting(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return state_ != State::Connecting; });
        return state_ == State::Open;
    }

private:
    void setState(State state)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_ = state;
        }
        // Notifies after releasing the lock, so woken waiters can take it at once.
        changed_.notify_all();
    }

    SignalClient* owner_;
    QWebSocket* socket_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Closed;
};

SignalClient::SignalClient(std::shared_ptr<common::ServerControlService> serverControlService)
    : QObject(nullptr)
    , serverControlService_(std::move(serverControlService))
    , thread_(new QThread)
    , channel_(new Channel(this))
{
    thread_->setObjectName(QStringLiteral("SignalClient"));
    // The channel has no parent, so it can be moved. Its socket and handlers then run in the new
    // thread.
    channel_->moveToThread(thread_);
    thread_->start();
}

SignalClient::~SignalClient()
{
    // close must run while the thread still runs its event loop, because it waits for stop there.
    close();
    // Deleted by the thread as it finishes.
    channel_->deleteLater();
    thread_->quit();
    thread_->wait();
    delete thread_;
}

bool SignalClient::open(int timeoutMs)
{
    if (!serverControlService_ || !serverControlService_->isLoggedIn()) {
        qWarning() << "Signal channel: no session to open it for";
        return false;
    }
    const QUrl url = serverControlService_->getSignalUrl();
    if (!url.isValid() || url.isEmpty()) {
        qWarning() << "Signal channel: the server named no signal address";
        return false;
    }
    const QString token = serverControlService_->getAuthToken();
    const QString caFile = serverControlService_->getCaCertificateFile();
    Channel* channel = channel_;
    // The caller waits until start has run in the channel's thread. A blocking queued call from
    // that same thread would deadlock, so open must not be called from it.
    QMetaObject::invokeMethod(channel, [channel, url, token, caFile] { channel->start(url, token, caFile); },
                              Qt::BlockingQueuedConnection);
    // Closing on failure leaves no socket still trying to connect.
    if (channel->waitWhileConnecting(timeoutMs))
        return true;
    qWarning() << "Signal channel: the server did not accept the session at" << url.toString();
    close();
    return false;
}

void SignalClient::close()
{
    Channel* channel = channel_;
    // In the channel's own thread, stop runs directly, for the same deadlock reason.
    if (QThread::currentThread() == thread_)
        channel->stop();
    else
        QMetaObject::invokeMethod(channel, [channel] { channel->stop(); }, Qt::BlockingQueuedConnection);
}

bool SignalClient::isOpen() const
{
    // True only after the welcome, not while merely connected.
    return channel_->isWelcomed();
}

void SignalClient::addService(QString const& serviceName, RemoteServiceBase* service)
{
    std::lock_guard<std::mutex> lock(servicesMutex_);
    // Duplicates are kept: a service added twice receives each message twice.
    services_.append({serviceName, service});
}

void SignalClient::removeService(RemoteServiceBase* service)
{
    std::lock_guard<std::mutex> lock(servicesMutex_);
    // Walks backward so that removeAt does not skip the next entry, and removes every entry of the
    // pointer.
    for (int i = services_.size() - 1; i >= 0; --i)
        if (services_.at(i).second == service)
            services_.removeAt(i);
}

void SignalClient::deliver(QString const& frame)
{
    const QJsonObject message = JsonDocumentReader::read(frame.toUtf8()).object();
    const QString kind = message.value(QStringLiteral("kind")).toString();
    const QString service = message.value(QStringLiteral("service")).toString();
    const QString text = message.value(QStringLiteral("message")).toString();
    QList<std::shared_ptr<RemoteServiceBase>> receivers;
    {
        std::lock_guard<std::mutex> lock(servicesMutex_);
        for (auto const& entry : services_)
            if (entry.first == service)
                if (auto strong = entry.second->weak_from_this().lock())
                    receivers.append(strong);
    }
    if (receivers.isEmpty()) {
        qDebug() << "Signal channel: no service" << service << "for a" << kind << "message";
        return;
    }
    for (auto const& receiver : receivers) {
        // Each receiver gets the message's "message" text. A kind not listed is only logged.
        if (kind == QLatin1String("signal"))
            receiver->handleSignalJson(text);
        else if (kind == QLatin1String("callback"))
            receiver->handleCallbackJson(text);
        else if (kind == QLatin1String("callbackRemoved"))
            receiver->removeCallback(text);
        else if (kind == QLatin1String("progress"))
            receiver->handleProgressJson(text);
        else if (kind == QLatin1String("datasetPersisting"))
            receiver->datasetPersisting(text);
        else if (kind == QLatin1String("datasetPersisted"))
            receiver->datasetPersisted(text);
        else
            qWarning() << "Signal channel: unknown message kind" << kind;
    }
}

} // namespace remote
} // namespace vantor
