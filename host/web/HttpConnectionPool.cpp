/*
 * Runs every HTTP exchange of the process on one worker thread that owns all the sockets.
 * exchange() frames the request, builds a Pending record keyed by scheme, host, port and settings
 * id, and queues a lambda to the pool's context object. That lambda takes the newest reusable idle
 * connection for the key from Connections, or opens one. The connection's completion callback puts
 * it back in the idle list or deletes it, then completes the Pending, which wakes the caller's
 * condition variable or quits its event loop. Pending is shared by both threads under its own
 * mutex, while Connections is touched only in the worker thread.
 */
#include "host/web/HttpConnectionPool.h"

#include "host/web/HttpConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vexo {
namespace common {

namespace {

// Idle connections kept per server and TLS settings; more are closed when they return.
constexpr int maxIdlePerKey = 16;

// Guards sharedPool, for shared() and for the post routine that deletes it.
std::mutex sharedMutex;
HttpConnectionPool* sharedPool = nullptr;

// Registered as a Qt post routine, so it runs while the application object is being destroyed; the
// pool's destructor then closes every connection and stops the thread.
void shutDownSharedPool()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    delete sharedPool;
    sharedPool = nullptr;
}

} // namespace

// One exchange handed to the I/O thread. The caller waits on it; the I/O thread fills
// in the reply. A caller that gave up (time-out) marks it abandoned.
struct HttpConnectionPool::Pending {
    // Guards done, reply and loop, which both the caller and the I/O thread touch.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    HttpReply reply;
    // Set only while a main-thread caller runs its nested loop; as a QPointer it reads null once
    // that loop is gone.
    QPointer<QEventLoop> loop; // a main-thread caller's loop

    // Read by the I/O thread only.
    QString key;
    QString host;
    quint16 port = 0;
    bool encrypted = false;
    QSslConfiguration tls;
    QList<QSslError> ignorable;
    quint64 settingsId = 0;
    // The framed request bytes; exchange() returns early when framing yields an empty array.
    QByteArray wire;
    bool head = false;
    // The connection serving this exchange while it is busy; the queued lambda of a timed-out
    // caller uses it to abort that connection.
    HttpConnection* connection = nullptr;

    // Only the first completion counts: a reply arriving after a time-out or after closeAll()
    // finds done already set and is dropped. The quit is queued because complete() runs in the I/O
    // thread while the loop belongs to the caller's thread.
    void complete(HttpReply result)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (done)
            return;
        done = true;
        reply = std::move(result);
        answered.notify_all();
        if (loop)
            QMetaObject::invokeMethod(loop.data(), &QEventLoop::quit, Qt::QueuedConnection);
    }
};

// The pool's state, used in the I/O thread only.
struct HttpConnectionPool::Connections {
    // Idle connections per key; the most recently returned one is at the end of each list.
    QHash<QString, QList<HttpConnection*>> idle;
    // Each busy connection with the exchange it serves, so closeAll() and a time-out can reach
    // both.
    QHash<HttpConnection*, std::shared_ptr<Pending>> busy;
    // Settings ids whose connections may no longer be pooled; a busy connection of such an id is
    // deleted when its exchange ends.
    QSet<quint64> released;
    // Once set, exchanges still queued fail at once and finished connections are deleted rather
    // than pooled.
    bool closing = false;

    // Called when a server closes an idle connection: the connection leaves the first list that
    // holds it and is deleted once control returns to the event loop.
    void removeIdle(HttpConnection* connection)
    {
        for (auto it = idle.begin(); it != idle.end(); ++it)
            if (it.value().removeOne(connection))
                break;
        connection->deleteLater();
    }

    void closeAll()
    {
        closing = true;
        for (auto& list : idle)
            qDeleteAll(list);
        idle.clear();
        // Each busy exchange is answered with ConnectionFailed, so its waiting caller returns now
        // instead of at its time-out.
        for (auto it = busy.begin(); it != busy.end(); ++it) {
            it.key()->abort();
            delete it.key();
            HttpReply reply;
            reply.error = HttpReply::Error::ConnectionFailed;
            reply.errorText = QStringLiteral("The connections are shut down.");
            it.value()->complete(std::move(reply));
        }
        busy.clear();
    }
};

// Created on first use. Without an application object no post routine is registered, and the pool
// then lives until the process ends.
HttpConnectionPool& HttpConnectionPool::shared()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (!sharedPool) {
        sharedPool = new HttpConnectionPool();
        // The thread and the sockets must end before Qt does.
        if (QCoreApplication::instance())
            qAddPostRoutine(shutDownSharedPool);
    }
    return *sharedPool;
}

quint64 HttpConnectionPool::newSettingsId()
{
    // Ids start at 1, so 0 is never returned; atomic because any thread may ask.
    static std::atomic<quint64> next{1};
    return next++;
}

HttpConnectionPool::HttpConnectionPool()
    : thread_(new QThread()), context_(new QObject()), connections_(new Connections())
{
    thread_->setObjectName(QStringLiteral("http-connections"));
    // Queued calls target context_ and connections are created as its children, so all of them run
    // in thread_.
    context_->moveToThread(thread_);
    thread_->start();
}

HttpConnectionPool::~HttpConnectionPool()
{
    Connections* connections = connections_;
    // These are blocking calls, so the destructor must not run in thread_ itself, where they would
    // wait on themselves. closeAll() runs first so that busy callers are answered before the
    // objects go.
    QMetaObject::invokeMethod(
        context_, [connections] { connections->closeAll(); }, Qt::BlockingQueuedConnection);
    // context_ is deleted in its own thread, and the connections created as its children go with
    // it.
    QMetaObject::invokeMethod(context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
    delete connections_;
}

HttpReply HttpConnectionPool::exchange(HttpRequest const& request)
{
    HttpReply failure;
    auto pending = std::make_shared<Pending>();
    // A framing error writes its text into failure.errorText and leaves wire empty.
    pending->wire = HttpConnection::frame(request, &failure.errorText);
    if (pending->wire.isEmpty()) {
        failure.error = HttpReply::Error::InvalidRequest;
        return failure;
    }
    // The I/O thread cannot wait for work that only it could run.
    if (QThread::currentThread() == thread_) {
        failure.error = HttpReply::Error::InvalidRequest;
        failure.errorText = QStringLiteral("A request cannot wait in the connections' own thread.");
        return failure;
    }
    const QString scheme = request.url.scheme().toLower();
    pending->encrypted = scheme == QLatin1String("https");
    pending->host = request.url.host();
    // A URL without a port gets the scheme's default: 443 for https, otherwise 80.
    pending->port = quint16(request.url.port(pending->encrypted ? 443 : 80));
    pending->settingsId = request.settingsId;
    pending->key = QStringLiteral("%1://%2:%3#%4")
                       .arg(scheme, pending->host.toLower())
                       .arg(pending->port)
                       .arg(request.settingsId);
    pending->tls = request.tls;
    pending->ignorable = request.ignorableSslErrors;
    pending->head = request.method == "HEAD";

    Connections* connections = connections_;
    std::atomic<int>* opened = &opened_;
    QObject* context = context_;
    QMetaObject::invokeMethod(
        context_,
        [pending, connections, opened, context] {
            if (connections->closing) {
                HttpReply reply;
                reply.error = HttpReply::Error::ConnectionFailed;
                reply.errorText = QStringLiteral("The connections are shut down.");
                pending->complete(std::move(reply));
                return;
            }
            HttpConnection* connection = nullptr;
            // operator[] creates an empty list for a key seen for the first time.
            auto& idle = connections->idle[pending->key];
            // Stale idle connections met here are deleted and the search goes on; when the list
            // runs out, a new connection is opened.
            while (!idle.isEmpty() && !connection) {
                connection = idle.takeLast(); // the most recently used one
                if (!connection->isReusable()) {
                    delete connection;
                    connection = nullptr;
                }
            }
            if (!connection) {
                connection = new HttpConnection(pending->host, pending->port, pending->encrypted, pending->tls,
                                                pending->ignorable, context);
                ++*opened;
                // Lets a connection that its server closes while idle leave the idle lists.
                connection->setOnIdleClosed([connections](HttpConnection* closed) { connections->removeIdle(closed); });
            }
            // Recorded before the exchange starts, so closeAll() and a time-out can find it.
            connections->busy.insert(connection, pending);
            pending->connection = connection;
            const QString key = pending->key;
            const quint64 settingsId = pending->settingsId;
            connection->exchange(pending->wire, pending->head,
                                 [pending, connections, key, settingsId](HttpConnection* used, HttpReply reply,
                                                                         bool reusable) {
                                     connections->busy.remove(used);
                                     pending->connection = nullptr;
                                     // The connection returns to the pool only if it is reusable,
                                     // the pool is not closing, its settings were not released and
                                     // the key holds fewer than 16 idle ones; otherwise it is
                                     // deleted once the callback has returned.
                                     auto& idle = connections->idle[key];
                                     if (reusable && !connections->closing &&
                                         !connections->released.contains(settingsId) && idle.size() < maxIdlePerKey)
                                         idle.append(used);
                                     else
                                         used->deleteLater();
                                     pending->complete(std::move(reply));
                                 });
        },
        Qt::QueuedConnection);

    // A time-out of 0 or less means 30000 ms.
    const int timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : 30000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QCoreApplication* app = QCoreApplication::instance();
    // The lock is held before pending->loop is set, so complete() either finds the loop or has
    // already set done before the wait begins.
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (app && QThread::currentThread() == app->thread()) {
        // The main thread goes on handling its events while it waits.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        pending->loop = &loop;
        // The mutex is released while the loop runs so complete() can take it; done is read again
        // under the lock after each return from exec().
        while (!pending->done && timer.isActive()) {
            lock.unlock();
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            lock.lock();
        }
        pending->loop = nullptr;
    } else {
        // The predicate covers spurious wake-ups and a reply that arrived before the wait began.
        pending->answered.wait_until(lock, deadline, [&] { return pending->done; });
    }
    if (pending->done)
        return std::move(pending->reply);

    // Given up: the connection is closed, its answer would come too late.
    pending->done = true;
    lock.unlock();
    QMetaObject::invokeMethod(
        context_,
        [pending, connections] {
            // Null when the exchange already finished or never got a connection; otherwise the
            // connection leaves busy, is aborted and is deleted later.
            if (HttpConnection* connection = pending->connection) {
                pending->connection = nullptr;
                connections->busy.remove(connection);
                connection->abort();
                connection->deleteLater();
            }
        },
        Qt::QueuedConnection);
    failure.error = HttpReply::Error::TimedOut;
    failure.errorText = QStringLiteral("The request timed out after %1 ms.").arg(timeoutMs);
    return failure;
}

// Queued, so it runs in the I/O thread after any exchanges queued before it.
void HttpConnectionPool::releaseConnections(quint64 settingsId)
{
    Connections* connections = connections_;
    const QString suffix = QStringLiteral("#%1").arg(settingsId);
    QMetaObject::invokeMethod(
        context_,
        [connections, settingsId, suffix] {
            // Recorded so that busy connections of these settings are deleted, not pooled, when
            // their exchanges end.
            connections->released.insert(settingsId);
            for (auto it = connections->idle.begin(); it != connections->idle.end();) {
                // Keys end in '#' followed by the settings id, as built in exchange().
                if (it.key().endsWith(suffix)) {
                    qDeleteAll(it.value());
                    it = connections->idle.erase(it);
                } else {
                    ++it;
                }
            }
        },
        Qt::QueuedConnection);
}

} // namespace common
} // namespace vexo
