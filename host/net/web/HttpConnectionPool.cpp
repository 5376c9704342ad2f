#include "host/net/web/HttpConnectionPool.h"

#include "host/net/web/HttpConnection.h"
#include "host/net/web/HttpFraming.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>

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

// The framed head of the thread's last request and what it is sent over.
struct RequestHead {
    bool valid = false;
    QUrl url;
    QByteArray method;
    HttpRequest::Headers headers;
    quint64 settingsId = 0;
    QByteArray framed;
    QString key;
    QString host;
    quint16 port = 0;
    bool encrypted = false;
};
thread_local RequestHead threadHead;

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
            delete connection;
    delete idle_;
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
        if (connection->isReusable() && (maxIdleMs <= 0 || connection->idleMs() < maxIdleMs))
            return connection;
        delete connection; // closed by the server while idle, idle too long, or otherwise spent
    }
}

void HttpConnectionPool::giveBack(QString const& key, quint64 settingsId, HttpConnection* connection)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& list = idle_->byKey[key];
        if (!idle_->released.contains(settingsId) && list.size() < maxIdlePerKey) {
            list.append(connection);
            return;
        }
    }
    delete connection;
}

HttpReply HttpConnectionPool::exchange(HttpRequest const& request)
{
    // A run of requests to one URL (as a pass makes them) frames its head and finds its
    // connections' key once.
    RequestHead& head = threadHead;
    if (!head.valid || head.settingsId != request.settingsId || head.url != request.url ||
        head.method != request.method || head.headers != request.headers) {
        QString invalid;
        QByteArray framed = HttpFraming::frameHead(request, &invalid);
        if (framed.isEmpty()) {
            head.valid = false;
            HttpReply refused;
            refused.error = HttpReply::Error::InvalidRequest;
            refused.errorText = invalid;
            return refused;
        }
        const QString scheme = request.url.scheme().toLower();
        head.encrypted = scheme == QLatin1String("https");
        head.host = request.url.host();
        head.port = quint16(request.url.port(head.encrypted ? 443 : 80));
        head.key = scheme + QLatin1String("://") + head.host.toLower() + QLatin1Char(':') + QString::number(head.port) +
                   QLatin1Char('#') + QString::number(request.settingsId);
        head.framed = std::move(framed);
        head.url = request.url;
        head.method = request.method;
        head.headers = request.headers;
        head.settingsId = request.settingsId;
        head.valid = true;
    }
    QByteArray wire;
    wire.reserve(head.framed.size() + 32 + request.body.size());
    wire += head.framed;
    HttpFraming::finishFrame(wire, request.method, request.body);
    // Copies: a nested exchange of the main thread's event loop may frame another head.
    const QString key = head.key;
    const QString host = head.host;
    const quint16 port = head.port;
    const bool encrypted = head.encrypted;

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

    bool reusable = false;
    HttpReply reply = connection->exchange(wire, request.method == "HEAD", request.readBody, request.timeoutMs,
                                           request.connectTimeoutMs, &reusable);
    if (!reusable)
        delete connection; // closed by the exchange, or the server wants it closed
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
        delete connection;
}

} // namespace common
} // namespace vexo
