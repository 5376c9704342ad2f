/*
 * A localhost HTTP or HTTPS server that records every request it parses and answers according to a
 * mode that can be switched at run time. HfeSimulator and its Server share one State; the Server
 * lives on a dedicated QThread. start loads the TLS material, starts that thread and calls listen
 * there while blocking. stop deletes the server on its own thread, then ends the thread. For each
 * request, onData appends it under State's mutex, wakes waitForRequests, calls the observer and
 * writes the mode's reply; the accessors take the same mutex.
 */
#include "host/hfesim/HfeSimulator.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <condition_variable>
#include <mutex>

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace vantor {
namespace hfesim {

namespace {

// A header section with no blank line beyond this size aborts the connection.
constexpr int maxHeaderBytes = 64 * 1024;
// A Content-Length above this, 16 MiB, gets a 413 reply.
constexpr int maxBodyBytes = 16 * 1024 * 1024;

} // namespace

QByteArray RecordedRequest::header(QByteArray const& name) const
{
    // Returns the first header whose name matches case-insensitively; duplicates after it are
    // ignored, and an empty array means no match.
    for (auto const& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// Shared through shared_ptr by the simulator and its Server. The mutex guards requests, mode,
// refused and observer.
struct HfeSimulator::State {
    Options options;
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    QList<RecordedRequest> requests;
    Mode mode = Mode::Ok;
    int refused = 0;
    quint16 port = 0;
    std::function<void(RecordedRequest const&)> observer;
    QSslConfiguration tls;
    QThread* thread = nullptr;
    QTcpServer* server = nullptr;
};

namespace {

class Server : public QTcpServer
{
public:
    explicit Server(std::shared_ptr<HfeSimulator::State> state) : state_(std::move(state)) {}

protected:
    // Runs on the simulator's thread. Sockets are children of the server, so deleting the server
    // also deletes any connections still open.
    void incomingConnection(qintptr descriptor) override
    {
        auto state = state_;
        QTcpSocket* socket = nullptr;
        if (state->options.plainHttp) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto ssl = new QSslSocket(this);
            if (!ssl->setSocketDescriptor(descriptor)) {
                delete ssl;
                return;
            }
            ssl->setSslConfiguration(state->tls);
            QObject::connect(ssl, QOverload<QList<QSslError> const&>::of(&QSslSocket::sslErrors), ssl,
                             [](QList<QSslError> const&) { /* verification failures end the handshake */ });
            ssl->startServerEncryption();
            socket = ssl;
        }
        // One buffer per connection, kept alive by the readyRead lambda for as long as the socket
        // exists.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { onData(socket, *buffer); });
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [state, socket](QAbstractSocket::SocketError) {
            auto ssl = qobject_cast<QSslSocket*>(socket);
            // Only a TLS socket that fails before encryption counts as refused, for example a
            // failed handshake; plain sockets and errors after the handshake never add to the
            // count.
            if (ssl && !ssl->isEncrypted()) {
                std::lock_guard<std::mutex> lock(state->mutex);
                ++state->refused;
            }
            socket->abort();
            socket->deleteLater();
        });
    }

private:
    // Appends the new bytes, then parses as many complete requests as the buffer holds. An
    // incomplete request stays buffered for the next readyRead.
    void onData(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
#ifdef TCP_QUICKACK
        // Acknowledge at once: clients that send a request's header and body in two
        // writes (Qt does, without TCP_NODELAY) otherwise wait for the delayed ACK.
        int one = 1;
        ::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
        for (;;) {
            const int headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                if (buffer.size() > maxHeaderBytes)
                    socket->abort();
                return;
            }
            // Splitting on '\n' and trimming each line also strips the '\r'.
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            // For example, "POST /events HTTP/1.1" gives method "POST" and path "/events"; a line
            // with fewer than two tokens aborts.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            if (requestLine.size() < 2) {
                socket->abort();
                return;
            }
            RecordedRequest request;
            request.method = requestLine[0];
            request.path = requestLine[1];
            qint64 length = 0;
            // Lines without a colon, or starting with one, are skipped. All headers are kept in
            // order, and if Content-Length appears more than once the last one wins.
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
            }
            if (length < 0 || length > maxBodyBytes) {
                socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            // For example, with headerEnd 100 and length 2, the request is complete only once the
            // buffer holds 106 bytes.
            if (buffer.size() < headerEnd + 4 + length)
                return;
            request.body = buffer.mid(headerEnd + 4, int(length));
            // Removing the consumed request lets the loop go on to a pipelined next request in the
            // same buffer.
            buffer.remove(0, headerEnd + 4 + int(length));
            // The client certificate's common name, or empty when the peer sent no certificate.
            if (auto ssl = qobject_cast<QSslSocket*>(socket))
                request.clientCertificateSubject =
                    ssl->peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);

            HfeSimulator::Mode mode;
            std::function<void(RecordedRequest const&)> observer;
            {
                std::lock_guard<std::mutex> lock(state_->mutex);
                state_->requests << request;
                mode = state_->mode;
                observer = state_->observer;
            }
            state_->arrived.notify_all();
            if (observer)
                observer(request);
            // After an Ok or Error reply the loop looks for the next buffered request. Hang and
            // Drop return, so any later requests in the buffer are not parsed.
            switch (mode) {
            case HfeSimulator::Mode::Ok:
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
                break;
            case HfeSimulator::Mode::Error:
                socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n"
                              "Content-Length: 14\r\n\r\nsimulated 500\n");
                break;
            case HfeSimulator::Mode::Hang:
                return; // keeps the connection open, answers nothing
            case HfeSimulator::Mode::Drop:
                socket->abort();
                return;
            }
        }
    }

    std::shared_ptr<HfeSimulator::State> state_;
};

} // namespace

HfeSimulator::HfeSimulator(Options options) : state_(std::make_shared<State>())
{
    state_->options = std::move(options);
    state_->mode = state_->options.mode;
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
    // Already running counts as success, and error is left untouched.
    if (isRunning())
        return true;
    Options const& o = state_->options;
    if (!o.plainHttp) {
        QFile keyFile(o.keyPath);
        if (!keyFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot read the key %1").arg(o.keyPath));
        const QByteArray pem = keyFile.readAll();
        // The private key is tried as RSA, then as EC.
        QSslKey key(pem, QSsl::Rsa);
        if (key.isNull())
            key = QSslKey(pem, QSsl::Ec);
        const auto certificates = QSslCertificate::fromPath(o.certificatePath);
        const auto authorities = QSslCertificate::fromPath(o.caPath);
        if (key.isNull() || certificates.isEmpty())
            return fail(QStringLiteral("Cannot load the server certificate or key."));
        if (o.requireClientCertificate && authorities.isEmpty())
            return fail(QStringLiteral("Cannot load the CA certificate %1").arg(o.caPath));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Only the first certificate in the file becomes the server certificate.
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
    // The thread is already running when the server moves to it, so the queued call below is
    // delivered there.
    auto server = new Server(state_);
    server->moveToThread(state_->thread);
    const quint16 wanted = state_->options.port;
    // The caller blocks until listen has run on the simulator thread, which keeps the references
    // to the locals valid; this must not be called from that thread itself. With port 0, the
    // system picks a port, and serverPort() reports the real one.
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
        // A server that failed to listen is also deleted on its own thread.
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    }
    if (!listening) {
        // Because server is still null here, stop only ends and deletes the thread.
        stop();
        return fail(QStringLiteral("Cannot listen: %1").arg(reason));
    }
    return true;
}

void HfeSimulator::stop()
{
    // Returns at once when never started or already stopped, so the destructor's call after an
    // explicit stop does nothing.
    if (!state_->thread)
        return;
    if (state_->server) {
        QTcpServer* server = state_->server;
        state_->server = nullptr;
        // The server and its connections are deleted in their own thread.
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    }
    state_->thread->quit();
    state_->thread->wait();
    delete state_->thread;
    state_->thread = nullptr;
    // Wakes waitForRequests callers so they check their condition again.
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
    // Matches the LocalHost address listened on; the port is 0 before a successful start.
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

bool HfeSimulator::parseMode(QString const& text, Mode* mode)
{
    // Case-insensitive and trimmed: " 500 " gives Error. On false, *mode is not changed.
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

void HfeSimulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->requests.clear();
    // Also resets the refused-connection count.
    state_->refused = 0;
}

bool HfeSimulator::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Returns true at once if count requests are already recorded, and false if the timeout passes
    // first.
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
