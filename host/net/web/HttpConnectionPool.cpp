#include "host/net/web/HttpConnectionPool.h"

#include "host/net/web/HttpConnection.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace vexo {
namespace common {

namespace {

// Idle connections kept per server and TLS settings; more are closed when they return.
constexpr int maxIdlePerKey = 16;

std::mutex sharedMutex;
HttpConnectionPool* sharedPool = nullptr;

// The connections a thread keeps while it holds them (HttpConnectionPool::Hold).
struct HeldConnection {
    HttpConnectionPool* pool;
    QString key;
    quint64 settingsId;
    HttpConnection* connection;
};
struct ThreadHold {
    int depth = 0;
    QList<HeldConnection> connections;
};
thread_local ThreadHold threadHold;

bool onMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void shutDownSharedPool()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    delete sharedPool;
    sharedPool = nullptr;
}

} // namespace

struct HttpConnectionPool::Idle {
    QHash<QString, QList<HttpConnection*>> byKey; // belong to no thread
    QSet<quint64> released;
};

HttpConnectionPool& HttpConnectionPool::shared()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (!sharedPool) {
        sharedPool = new HttpConnectionPool();
        // The kept sockets close before Qt ends.
        if (QCoreApplication::instance())
            qAddPostRoutine(shutDownSharedPool);
    }
    return *sharedPool;
}

quint64 HttpConnectionPool::newSettingsId()
{
    static std::atomic<quint64> next{1};
    return next++;
}

HttpConnectionPool::HttpConnectionPool() : idle_(new Idle()) {}

HttpConnectionPool::~HttpConnectionPool()
{
    for (auto const& list : idle_->byKey)
        for (HttpConnection* connection : list)
            close(connection);
    delete idle_;
}

void HttpConnectionPool::close(HttpConnection* connection)
{
    // Taken into this thread first: a socket is closed where it belongs.
    connection->moveToThread(QThread::currentThread());
    delete connection;
}

HttpConnectionPool::Hold::Hold() : outermost_(threadHold.depth == 0)
{
    ++threadHold.depth;
}

HttpConnectionPool::Hold::~Hold()
{
    if (--threadHold.depth > 0 || !outermost_)
        return;
    const QList<HeldConnection> held = std::move(threadHold.connections);
    threadHold.connections.clear();
    for (auto const& entry : held)
        entry.pool->giveBack(entry.key, entry.settingsId, entry.connection);
}

HttpConnection* HttpConnectionPool::take(QString const& key, int maxIdleMs)
{
    for (;;) {
        HttpConnection* connection = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = idle_->byKey.find(key);
            if (found == idle_->byKey.end() || found.value().isEmpty())
                return nullptr;
            connection = found.value().takeLast(); // the most recently used one
        }
        connection->moveToThread(QThread::currentThread());
        if (connection->isReusable() && (maxIdleMs <= 0 || connection->idleMs() < maxIdleMs))
            return connection;
        delete connection; // closed by the server while idle, idle too long, or otherwise spent
    }
}

void HttpConnectionPool::giveBack(QString const& key, quint64 settingsId, HttpConnection* connection)
{
    connection->moveToThread(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& list = idle_->byKey[key];
        if (!idle_->released.contains(settingsId) && list.size() < maxIdlePerKey) {
            list.append(connection);
            return;
        }
    }
    close(connection);
}

HttpReply HttpConnectionPool::exchange(HttpRequest const& request)
{
    HttpReply reply;
    const QByteArray wire = HttpConnection::frame(request, &reply.errorText);
    if (wire.isEmpty()) {
        reply.error = HttpReply::Error::InvalidRequest;
        return reply;
    }
    const QString scheme = request.url.scheme().toLower();
    const bool encrypted = scheme == QLatin1String("https");
    const QString host = request.url.host();
    const quint16 port = quint16(request.url.port(encrypted ? 443 : 80));
    const QString key = scheme + QLatin1String("://") + host.toLower() + QLatin1Char(':') + QString::number(port) +
                        QLatin1Char('#') + QString::number(request.settingsId);

    HttpConnection* connection = nullptr;
    ThreadHold& hold = threadHold;
    if (hold.depth > 0) {
        // The connection this thread kept from its previous request to the server.
        for (int i = 0; i < hold.connections.size(); ++i) {
            if (hold.connections[i].pool == this && hold.connections[i].key == key) {
                connection = hold.connections.takeAt(i).connection;
                break;
            }
        }
        if (connection && !(connection->isReusable() &&
                            (request.maxIdleMs <= 0 || connection->idleMs() < request.maxIdleMs))) {
            delete connection; // the server closed it meanwhile: replaced before sending
            connection = nullptr;
        }
    }
    if (!connection)
        connection = take(key, request.maxIdleMs);
    if (!connection) {
        connection = new HttpConnection(host, port, encrypted, request.tls, request.ignorableSslErrors);
        ++opened_;
    }

    const int timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : 30000;
    const int connectMs = request.connectTimeoutMs > 0 ? std::min(request.connectTimeoutMs, timeoutMs) : timeoutMs;
    QElapsedTimer clock;
    clock.start();
    auto connectGivenUp = [&] { return connection->isOpening() && clock.elapsed() >= connectMs; };
    bool done = false;
    bool reusable = false;
    QEventLoop* loop = nullptr;
    connection->exchange(wire, request.method == "HEAD", request.readBody,
                         [&](HttpConnection*, HttpReply answer, bool keep) {
                             reply = std::move(answer);
                             reusable = keep;
                             done = true;
                             if (loop)
                                 loop->quit();
                         });
    if (!done && onMainThread()) {
        // The main thread goes on handling its events while it waits.
        QEventLoop mainLoop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &mainLoop, &QEventLoop::quit);
        QTimer connectTimer;
        connectTimer.setSingleShot(true);
        connectTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&connectTimer, &QTimer::timeout, &mainLoop, &QEventLoop::quit);
        loop = &mainLoop;
        timer.start(timeoutMs);
        while (!done && timer.isActive() && !connectGivenUp()) {
            // (Re)armed for what is left of the connect limit: a timer may fire a little early.
            if (connectMs < timeoutMs && connection->isOpening() && !connectTimer.isActive())
                connectTimer.start(int(std::max<qint64>(1, connectMs - clock.elapsed())));
            mainLoop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        loop = nullptr;
    } else if (!done) {
        // Any other thread waits on the socket itself.
        for (qint64 left = timeoutMs; !done && left > 0 && !connectGivenUp(); left = timeoutMs - clock.elapsed())
            connection->waitForProgress(
                int(connection->isOpening() ? std::max<qint64>(1, std::min<qint64>(left, connectMs - clock.elapsed()))
                                            : left));
        // What the socket queued for itself meanwhile (its notifiers' hand-over to this
        // thread, a write flush) is handled now: nothing piles up in a thread that never
        // runs an event loop, and nothing travels on with the connection.
        QCoreApplication::sendPostedEvents();
    }
    if (!done) {
        // Given up: the connection is closed, its answer would come too late.
        const bool notOpened = connectMs < timeoutMs && connectGivenUp();
        delete connection;
        reply = HttpReply();
        if (notOpened) {
            reply.error = HttpReply::Error::ConnectionFailed;
            reply.socketError = int(QAbstractSocket::SocketTimeoutError);
            reply.errorText = QStringLiteral("no connection within %1 ms").arg(connectMs);
        } else {
            reply.error = HttpReply::Error::TimedOut;
            reply.errorText = QStringLiteral("The request timed out after %1 ms.").arg(timeoutMs);
        }
        return reply;
    }
    if (!reusable)
        delete connection;
    else if (hold.depth > 0)
        hold.connections.append(HeldConnection{this, key, request.settingsId, connection});
    else
        giveBack(key, request.settingsId, connection);
    return reply;
}

void HttpConnectionPool::releaseConnections(quint64 settingsId)
{
    const QString suffix = QLatin1Char('#') + QString::number(settingsId);
    QList<HttpConnection*> closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_->released.insert(settingsId);
        for (auto it = idle_->byKey.begin(); it != idle_->byKey.end();) {
            if (it.key().endsWith(suffix)) {
                closing += it.value();
                it = idle_->byKey.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HttpConnection* connection : closing)
        close(connection);
}

} // namespace common
} // namespace vexo
