#include "host/net/web/HttpConnectionPool.h"

#include "host/net/web/HttpConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace vexo {
namespace common {

namespace {

// Idle connections kept per server and TLS settings; more are closed when they return.
constexpr int maxIdlePerKey = 16;

std::mutex sharedMutex;
HttpConnectionPool* sharedPool = nullptr;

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

HttpConnection* HttpConnectionPool::take(QString const& key)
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
        if (connection->isReusable())
            return connection;
        delete connection; // closed by the server while idle, or otherwise spent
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

    HttpConnection* connection = take(key);
    if (!connection) {
        connection = new HttpConnection(host, port, encrypted, request.tls, request.ignorableSslErrors);
        ++opened_;
    }

    const int timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : 30000;
    bool done = false;
    bool reusable = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connection->exchange(wire, request.method == "HEAD", [&](HttpConnection*, HttpReply answer, bool keep) {
        reply = std::move(answer);
        reusable = keep;
        done = true;
        loop.quit();
    });
    if (!done) {
        timer.start(timeoutMs);
        while (!done && timer.isActive())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!done) {
        // Given up: the connection is closed, its answer would come too late.
        delete connection;
        reply = HttpReply();
        reply.error = HttpReply::Error::TimedOut;
        reply.errorText = QStringLiteral("The request timed out after %1 ms.").arg(timeoutMs);
        return reply;
    }
    if (reusable)
        giveBack(key, request.settingsId, connection);
    else
        delete connection;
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
