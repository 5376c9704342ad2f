/*
 * Runs a loopback HTTP or HTTPS test server on its own thread that records each request and
 * answers it as a mode tells, and that mode may be changed from other threads at any time. start()
 * loads and checks the certificate, key and CA, then creates a Server, moves it to a new thread
 * and listens there; all socket work happens on that thread, and public calls that touch the
 * server reach it through blocking queued invocations. The shared State, guarded by its mutex,
 * carries the recorded requests, counters and reply settings between the two sides. onData cuts
 * requests out of each connection's buffer, records them, wakes waiters and writes the answer the
 * mode chooses.
 */
#include "host/testing/hfesim/HfeSimulator.h"

#include "host/core/crypto/PrivateKeyPem.h"
#include "host/core/helpers/ReadableFile.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>


namespace vantor {
namespace hfesim {

namespace {

// A buffer that grows past 64 KiB without a blank line ending the header drops the connection.
constexpr int maxHeaderBytes = 64 * 1024;
// A Content-Length above 16 MiB, or a negative one, is answered with 413 and the connection is
// closed.
constexpr int maxBodyBytes = 16 * 1024 * 1024;

// The whole of a file that is a regular one and can be read; false with why not (a
// folder, a named pipe or a device such as /dev/null is not a readable file).
bool readFile(QString const& path, QByteArray* contents, QString* why)
{
    *why = host::ReadableFile::problem(path);
    // ReadableFile reports a problem as a non-empty text; empty means the path may be opened.
    if (!why->isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("not a readable file");
        return false;
    }
    *contents = file.readAll();
    // readAll() can stop on an error and still have returned what it read, so the error is checked
    // separately.
    if (file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace

QByteArray RecordedRequest::header(QByteArray const& name) const
{
    // Names match case-insensitively and the first match wins; a missing header gives an empty
    // array.
    for (auto const& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// Shared by the public object and the Server on its thread; every field but options, tls, thread,
// server and port is read and written only under mutex.
struct HfeSimulator::State {
    Options options;
    mutable std::mutex mutex;
    // Signalled after each recorded request so that waitForRequests() can recheck the count.
    mutable std::condition_variable arrived;
    QList<RecordedRequest> requests;
    Mode mode = Mode::Ok;
    int errorStatus = 500;
    bool chunked = false;
    QList<HfeSimulator::RawReply> rawReplies;
    // Index into rawReplies of the reply the next Raw request gets; it wraps to 0 after the last.
    int nextRawReply = 0;
    // TLS connections that failed before being encrypted.
    int refused = 0;
    // Connections accepted, including one whose descriptor could not be taken over.
    int connections = 0;
    int open = 0; // connections not closed yet
    quint16 port = 0;
    std::function<void(RecordedRequest const&)> observer;
    QSslConfiguration tls;
    // Created by start() and deleted by stop(); null means the simulator is stopped.
    QThread* thread = nullptr;
    QTcpServer* server = nullptr;
};

namespace {

// Any status not listed, 413 among them, gets the generic phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One answer on the wire, framed by Content-Length or in chunks.
QByteArray answer(int status, QByteArray const& contentType, QByteArray const& body, bool chunked, bool close,
                  QByteArray const& location)
{
    QByteArray wire = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    wire += "Content-Type: " + contentType + "\r\n";
    if (!location.isEmpty())
        wire += "Location: " + location + "\r\n";
    if (close)
        wire += "Connection: close\r\n";
    if (!chunked) {
        // With Content-Length the body follows the blank line unchanged.
        wire += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        return wire;
    }
    wire += "Transfer-Encoding: chunked\r\n\r\n";
    // Two chunks (one when the body is short), an extension, and an empty trailer.
    const int half = body.size() / 2;
    if (half > 0)
        wire += QByteArray::number(half, 16) + ";part=1\r\n" + body.left(half) + "\r\n";
    wire += QByteArray::number(body.size() - half, 16) + "\r\n" + body.mid(half) + "\r\n0\r\n\r\n";
    return wire;
}

// What the server keeps of one connection.
struct Connection {
    QByteArray buffer;
    // Owned by the socket, so it is deleted along with it; null when no idle time-out was set.
    QTimer* idleTimer = nullptr;
};

// Lives on the simulator thread; every slot and timer here runs there, so connections_ needs no
// lock.
class Server : public QTcpServer
{
public:
    explicit Server(std::shared_ptr<HfeSimulator::State> state) : state_(std::move(state)) {}

    // Sockets are collected first because closeGracefully() removes them from connections_, which
    // would break the iteration.
    int closeIdle()
    {
        QList<QTcpSocket*> idle;
        // A connection with buffered bytes is in the middle of a request and is left open.
        for (auto it = connections_.begin(); it != connections_.end(); ++it)
            if (it.value()->buffer.isEmpty() && it.key()->state() == QAbstractSocket::ConnectedState)
                idle << it.key();
        for (QTcpSocket* socket : idle)
            closeGracefully(socket);
        return idle.size();
    }

protected:
    // Called on the simulator thread for each accepted TCP connection.
    void incomingConnection(qintptr descriptor) override
    {
        auto state = state_;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            ++state->connections;
        }
        // Plain mode uses a QTcpSocket; otherwise a QSslSocket, which stays unencrypted until the
        // handshake below.
        auto ssl = state->options.plainHttp ? nullptr : new QSslSocket(this);
        QTcpSocket* socket = ssl ? ssl : new QTcpSocket(this);
        // On failure the connection was counted in connections but never in open.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Held by shared_ptr so that onData keeps its buffer valid even after forget() removes the
        // entry.
        auto connection = std::make_shared<Connection>();
        connections_.insert(socket, connection);
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            ++state->open;
        }
        if (state->options.idleTimeoutMs > 0) {
            connection->idleTimer = new QTimer(socket);
            connection->idleTimer->setSingleShot(true);
            connection->idleTimer->setInterval(state->options.idleTimeoutMs);
            // With the socket as context the lambda cannot fire after the socket is deleted; a
            // connection with pending request bytes is not closed.
            QObject::connect(connection->idleTimer, &QTimer::timeout, socket, [this, socket] {
                auto it = connections_.find(socket);
                if (it != connections_.end() && it.value()->buffer.isEmpty())
                    closeGracefully(socket);
            });
            // Idle from when it can take a request: a handshake that a busy machine
            // makes slow is no idleness.
            if (ssl)
                QObject::connect(ssl, &QSslSocket::encrypted, connection->idleTimer, [timer = connection->idleTimer] {
                    timer->start();
                });
            else
                connection->idleTimer->start();
        }
        // Every byte that arrives is handled by onData until a Silence reply replaces this
        // handler.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
        QObject::connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forget(socket); });
        // A TLS socket that errs before being encrypted counts as refused; forget() removes it, so
        // later errors on the same socket find no entry and are not counted.
        QObject::connect(socket, &QAbstractSocket::errorOccurred, this, [this, state, socket](QAbstractSocket::SocketError) {
            // Counted once: a handshake that cannot begin reports more than one error.
            auto ssl = qobject_cast<QSslSocket*>(socket);
            if (ssl && !ssl->isEncrypted() && connections_.contains(socket)) {
                std::lock_guard<std::mutex> lock(state->mutex);
                ++state->refused;
            }
            forget(socket);
        });
        if (ssl) {
            // Built by start() from the certificate, key and CA it checked.
            ssl->setSslConfiguration(state->tls);
            QObject::connect(ssl, QOverload<QList<QSslError> const&>::of(&QSslSocket::sslErrors), ssl,
                             [](QList<QSslError> const&) { /* verification failures end the handshake */ });
            // Last, when the connection's handlers are in place: a handshake that cannot
            // even begin (the server's certificate unusable to TLS) reports its error
            // from within this call, and that error closes the connection too.
            ssl->startServerEncryption();
        }
    }

private:
    // Safe to call more than once: only the call that finds the socket in connections_ aborts it
    // and decrements open, so each connection is subtracted once.
    void forget(QTcpSocket* socket)
    {
        if (connections_.remove(socket) == 0)
            return;
        socket->abort();
        // Deleted later because forget() is often reached from one of the socket's own signal
        // handlers.
        socket->deleteLater();
        std::lock_guard<std::mutex> lock(state_->mutex);
        --state_->open;
    }

    void closeGracefully(QTcpSocket* socket)
    {
        // close_notify and FIN, after what was written.
        socket->disconnectFromHost();
        // Blocks the simulator thread for up to one second, so no other connection is served
        // meanwhile.
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(1000);
        forget(socket);
    }

    // Handles every complete request in the buffer, so requests sent back to back on one
    // connection are answered in order.
    void onData(QTcpSocket* socket)
    {
        auto found = connections_.find(socket);
        if (found == connections_.end())
            return;
        std::shared_ptr<Connection> connection = found.value();
        QByteArray& buffer = connection->buffer;
        buffer += socket->readAll();
        // The idle time-out pauses while a request is incomplete and restarts only once the buffer
        // is empty again.
        if (connection->idleTimer)
            connection->idleTimer->stop();
        for (;;) {
            const int headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                if (buffer.size() > maxHeaderBytes)
                    forget(socket);
                else if (buffer.isEmpty() && connection->idleTimer)
                    connection->idleTimer->start();
                return;
            }
            // Lines are split on '\n' and trimmed, which drops the '\r' of each CRLF.
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            // "GET /a HTTP/1.1" gives three parts; the version is read below and may be absent.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            if (requestLine.size() < 2) {
                forget(socket);
                return;
            }
            RecordedRequest request;
            request.method = requestLine[0];
            request.path = requestLine[1];
            qint64 length = 0;
            bool close = false;
            // Lines without a colon, or starting with one, are skipped; a repeated Content-Length
            // keeps the last value.
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers << qMakePair(name, value);
                if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
                else if (name.compare("connection", Qt::CaseInsensitive) == 0)
                    close = close || value.toLower().contains("close");
            }
            // HTTP/1.0 has no keep-alive here: the connection is closed after the answer.
            if (requestLine.value(2).trimmed() == "HTTP/1.0")
                close = true;
            if (length < 0 || length > maxBodyBytes) {
                socket->write(answer(413, "text/plain", QByteArray(), false, true, QByteArray()));
                closeGracefully(socket);
                return;
            }
            // Waits for the whole body: with the blank line at 100 and a length of 50, 154 bytes
            // must be buffered before the request is taken.
            if (buffer.size() < headerEnd + 4 + length)
                return;
            request.body = buffer.mid(headerEnd + 4, int(length));
            // Only this request's bytes are removed; what follows stays for the next pass of the
            // loop.
            buffer.remove(0, headerEnd + 4 + int(length));
            if (auto ssl = qobject_cast<QSslSocket*>(socket))
                request.clientCertificateSubject =
                    ssl->peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);

            // The reply settings are copied under the lock so that a change from another thread
            // cannot take effect halfway through one answer.
            HfeSimulator::Mode mode;
            int errorStatus;
            bool chunked;
            HfeSimulator::RawReply raw;
            std::function<void(RecordedRequest const&)> observer;
            {
                std::lock_guard<std::mutex> lock(state_->mutex);
                state_->requests << request;
                mode = state_->mode;
                errorStatus = state_->errorStatus;
                chunked = state_->chunked;
                observer = state_->observer;
                // Replies go in turn: with three of them requests get 0, 1, 2, 0 and so on. With
                // none set, raw keeps its defaults: nothing is written and the connection stays
                // open.
                if (mode == HfeSimulator::Mode::Raw && !state_->rawReplies.isEmpty()) {
                    raw = state_->rawReplies.at(state_->nextRawReply);
                    state_->nextRawReply = (state_->nextRawReply + 1) % state_->rawReplies.size();
                }
            }
            // Notified after the lock is released, so woken waiters can take the mutex at once.
            state_->arrived.notify_all();
            // Called outside the lock, so an observer may call the simulator's own locked methods
            // without deadlocking.
            if (observer)
                observer(request);
            switch (mode) {
            case HfeSimulator::Mode::Ok:
                socket->write(answer(200, "application/json", "{}", chunked, close, QByteArray()));
                break;
            case HfeSimulator::Mode::Error:
                // A 3xx also carries a Location: a 302 for "/a" points to "/moved/a".
                socket->write(answer(errorStatus, "text/plain", "simulated " + QByteArray::number(errorStatus) + "\n",
                                     chunked, close,
                                     errorStatus >= 300 && errorStatus < 400 ? "/moved" + request.path : QByteArray()));
                break;
            case HfeSimulator::Mode::Hang:
                // The request is recorded but nothing is written, and the idle timer stays
                // stopped, so only the client or closeIdleConnections() ends the connection.
                return; // keeps the connection open, answers nothing
            case HfeSimulator::Mode::Drop:
                forget(socket); // ends the connection without an answer
                return;
            case HfeSimulator::Mode::Raw:
                socket->write(raw.bytes);
                switch (raw.then) {
                case HfeSimulator::RawReply::Then::KeepOpen:
                    break;
                case HfeSimulator::RawReply::Then::Close:
                    closeGracefully(socket);
                    return;
                case HfeSimulator::RawReply::Then::Abort:
                    // Pushes the written reply out before the abort in forget() discards what is
                    // still unsent.
                    socket->flush();
                    forget(socket);
                    return;
                case HfeSimulator::RawReply::Then::Silence:
                    // Open until the client ends it; what it sends is read and dropped.
                    QObject::disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                    // An empty buffer lets closeIdleConnections() count this connection as idle.
                    connection->buffer.clear();
                    return;
                }
                break;
            }
            // Reached after an Ok, Error or KeepOpen reply; without close the loop looks for the
            // next request.
            if (close) {
                closeGracefully(socket);
                return;
            }
        }
    }

    std::shared_ptr<HfeSimulator::State> state_;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
};

} // namespace

// The mode, error status and chunking come from the options at first and can be changed later
// through the setters.
HfeSimulator::HfeSimulator(Options options) : state_(std::make_shared<State>())
{
    state_->options = std::move(options);
    state_->mode = state_->options.mode;
    state_->errorStatus = state_->options.errorStatus;
    state_->chunked = state_->options.chunkedReplies;
}

HfeSimulator::~HfeSimulator()
{
    stop();
}

bool HfeSimulator::start(QString* error)
{
    auto fail = [error](QString const& why) {
        if (error)
            *error = why;
        return false;
    };
    // A second start() changes nothing, even if the options would now fail.
    if (isRunning())
        return true;
    Options const& o = state_->options;
    // Every TLS input is checked before a thread starts, so a bad file fails without side effects.
    if (!o.plainHttp) {
        QString why;
        QByteArray certificatePem;
        if (!readFile(o.certificatePath, &certificatePem, &why))
            return fail(QStringLiteral("Cannot read the certificate %1: %2").arg(o.certificatePath, why));
        const auto certificates = QSslCertificate::fromData(certificatePem, QSsl::Pem);
        if (certificates.isEmpty())
            return fail(
                QStringLiteral("Cannot load the certificate %1: it holds no PEM certificate").arg(o.certificatePath));
        QByteArray keyPem;
        if (!readFile(o.keyPath, &keyPem, &why))
            return fail(QStringLiteral("Cannot read the key %1: %2").arg(o.keyPath, why));
        const QSslKey key = common::PrivateKeyPem::read(keyPem);
        if (key.isNull())
            return fail(
                QStringLiteral("Cannot load the key %1: it holds no RSA or EC private key (PEM, without a password)")
                    .arg(o.keyPath));
        if (!common::PrivateKeyPem::belongsTo(key, certificates.first()))
            return fail(
                QStringLiteral("The key %1 does not belong to the certificate %2").arg(o.keyPath, o.certificatePath));
        QList<QSslCertificate> authorities;
        // The CA file is read only when client certificates are required; otherwise the list stays
        // empty and peers are not verified.
        if (o.requireClientCertificate) {
            QByteArray authorityPem;
            if (!readFile(o.caPath, &authorityPem, &why))
                return fail(QStringLiteral("Cannot read the CA certificate %1: %2").arg(o.caPath, why));
            authorities = QSslCertificate::fromData(authorityPem, QSsl::Pem);
            if (authorities.isEmpty())
                return fail(QStringLiteral("Cannot load the CA certificate %1").arg(o.caPath));
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificates.first());
        tls.setPrivateKey(key);
        tls.setCaCertificates(authorities);
        tls.setPeerVerifyMode(o.requireClientCertificate ? QSslSocket::VerifyPeer : QSslSocket::VerifyNone);
        state_->tls = tls;
    }

    state_->thread = new QThread();
    state_->thread->setObjectName(QStringLiteral("hfe-simulator"));
    state_->thread->start();
    bool listening = false;
    QString reason;
    // Created here and moved to the new thread, so its sockets and timers belong to that thread's
    // event loop.
    auto server = new Server(state_);
    server->moveToThread(state_->thread);
    const quint16 wanted = state_->options.port;
    // The blocking call lets the lambda write into the local flags, which are read right after it
    // returns.
    QMetaObject::invokeMethod(
        server,
        [server, wanted, &listening, &reason] {
            listening = server->listen(QHostAddress::LocalHost, wanted);
            if (!listening)
                reason = server->errorString();
        },
        Qt::BlockingQueuedConnection);
    if (listening) {
        state_->server = server;
        state_->port = server->serverPort();
    } else {
        // A server that could not listen is deleted on its own thread, as stop() does.
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    }
    if (!listening) {
        // Ends the thread started above, since state_->server stays null.
        stop();
        return fail(QStringLiteral("Cannot listen: %1").arg(reason));
    }
    return true;
}

void HfeSimulator::stop()
{
    // Does nothing when never started or already stopped, so the destructor may always call it.
    if (!state_->thread)
        return;
    if (state_->server) {
        QTcpServer* server = state_->server;
        // Cleared first so that isRunning() and closeIdleConnections() see no server once deletion
        // begins.
        state_->server = nullptr;
        // The server and its connections are deleted in their own thread.
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    }
    state_->thread->quit();
    // Waits for the thread's event loop to finish before the thread object is deleted.
    state_->thread->wait();
    delete state_->thread;
    state_->thread = nullptr;
    state_->arrived.notify_all();
}

bool HfeSimulator::isRunning() const
{
    return state_->server != nullptr;
}

quint16 HfeSimulator::port() const
{
    return state_->port;
}

QString HfeSimulator::baseUrl() const
{
    // Before a successful start the port is 0.
    return QStringLiteral("%1://127.0.0.1:%2").arg(state_->options.plainHttp ? "http" : "https").arg(state_->port);
}

void HfeSimulator::setMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->mode = mode;
}

HfeSimulator::Mode HfeSimulator::mode() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->mode;
}

// Raw has no text form; "200" and "500" are accepted as Ok and Error.
bool HfeSimulator::parseMode(QString const& text, Mode* mode)
{
    const QString t = text.trimmed().toLower();
    if (t == "ok" || t == "200")
        *mode = Mode::Ok;
    else if (t == "error" || t == "500")
        *mode = Mode::Error;
    else if (t == "hang")
        *mode = Mode::Hang;
    else if (t == "drop")
        *mode = Mode::Drop;
    else
        return false;
    return true;
}

QList<RecordedRequest> HfeSimulator::requests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests;
}

int HfeSimulator::requestCount() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests.size();
}

// open is left as it is because it counts connections that still exist.
void HfeSimulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->requests.clear();
    state_->refused = 0;
    state_->connections = 0;
}

void HfeSimulator::setErrorStatus(int status)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->errorStatus = status;
}

void HfeSimulator::setChunkedReplies(bool chunked)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->chunked = chunked;
}

void HfeSimulator::setRawReplies(QList<RawReply> replies)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->rawReplies = std::move(replies);
    // Restarting at the first reply makes each new list begin from its start.
    state_->nextRawReply = 0;
}

int HfeSimulator::closeIdleConnections()
{
    // Read without the lock; a null server means not running and nothing to close.
    auto server = static_cast<Server*>(state_->server);
    if (!server)
        return 0;
    int closed = 0;
    // Runs on the simulator thread, where the connections live, and waits for the count.
    QMetaObject::invokeMethod(server, [server, &closed] { closed = server->closeIdle(); },
                              Qt::BlockingQueuedConnection);
    return closed;
}

int HfeSimulator::connectionCount() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->connections;
}

int HfeSimulator::openConnections() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->open;
}

bool HfeSimulator::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The predicate guards against spurious wakeups; false means fewer than count requests arrived
    // before the time-out, and a count of 0 returns true at once.
    return state_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->requests.size() >= count; });
}

int HfeSimulator::refusedConnections() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->refused;
}

void HfeSimulator::setObserver(std::function<void(RecordedRequest const&)> observer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->observer = std::move(observer);
}

} // namespace hfesim
} // namespace vantor
