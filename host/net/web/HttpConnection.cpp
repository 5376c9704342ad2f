#include "host/net/web/HttpConnection.h"

#include <QSslSocket>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace vexo {
namespace common {

namespace {

constexpr int maxHeadBytes = 64 * 1024;
constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;

bool hasLineBreak(QByteArray const& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

bool isFramingHeader(QByteArray const& name)
{
    return name.compare("host", Qt::CaseInsensitive) == 0 || name.compare("content-length", Qt::CaseInsensitive) == 0 ||
           name.compare("transfer-encoding", Qt::CaseInsensitive) == 0;
}

} // namespace

HttpConnection::HttpConnection(QString host, quint16 port, bool encrypted, QSslConfiguration tls,
                               QList<QSslError> ignorable, QObject* parent)
    : QObject(parent),
      socket_(new QSslSocket(this)),
      host_(std::move(host)),
      port_(port),
      encrypted_(encrypted),
      ignorable_(std::move(ignorable))
{
    if (encrypted_)
        socket_->setSslConfiguration(tls);
    connect(socket_, &QSslSocket::connected, this, [this] {
        // Nagle's algorithm would hold a request back until the previous answer's
        // delayed acknowledgement.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        tcpConnected_ = true;
        if (!encrypted_)
            send();
    });
    connect(socket_, &QSslSocket::encrypted, this, [this] { send(); });
    connect(socket_, QOverload<QList<QSslError> const&>::of(&QSslSocket::sslErrors), this,
            [this](QList<QSslError> const& errors) {
                // Ignored only when every error of the handshake is of an ignorable kind.
                QList<QSslError> notIgnorable;
                for (auto const& error : errors) {
                    bool ignorable = false;
                    for (auto const& allowed : ignorable_)
                        ignorable = ignorable || allowed.error() == error.error();
                    if (!ignorable)
                        notIgnorable << error;
                }
                if (notIgnorable.isEmpty())
                    socket_->ignoreSslErrors();
                else
                    refused_ = notIgnorable;
            });
    connect(socket_, &QSslSocket::readyRead, this, [this] { onReadyRead(); });
    connect(socket_, &QSslSocket::disconnected, this, [this] { onEnded(tr("The server closed the connection.")); });
    connect(socket_, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                socketError_ = int(error);
                onEnded(socket_->errorString());
            });
}

HttpConnection::~HttpConnection()
{
    done_ = nullptr;
    onIdleClosed_ = nullptr;
    socket_->disconnect(this);
    socket_->abort();
}

QByteArray HttpConnection::frame(HttpRequest const& request, QString* error)
{
    QUrl const& url = request.url;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https") ||
        request.method.isEmpty() || hasLineBreak(request.method) || request.method.contains(' ')) {
        *error = QStringLiteral("Invalid request URL.");
        return QByteArray();
    }
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    else if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = scheme == "https" ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    if (hasLineBreak(target) || target.contains(' ') || hasLineBreak(host)) {
        *error = QStringLiteral("Invalid request URL.");
        return QByteArray();
    }

    QByteArray wire;
    wire.reserve(160 + request.body.size());
    wire += request.method;
    wire += ' ';
    wire += target;
    wire += " HTTP/1.1\r\nHost: ";
    wire += host;
    wire += "\r\n";
    for (auto const& header : request.headers) {
        if (header.first.isEmpty() || header.first.contains(':') || header.first.contains(' ') ||
            hasLineBreak(header.first) || hasLineBreak(header.second)) {
            *error = QStringLiteral("Invalid request header.");
            return QByteArray();
        }
        if (isFramingHeader(header.first))
            continue;
        wire += header.first;
        wire += ": ";
        wire += header.second;
        wire += "\r\n";
    }
    if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT") {
        wire += "Content-Length: ";
        wire += QByteArray::number(request.body.size());
        wire += "\r\n";
    }
    wire += "\r\n";
    wire += request.body;
    return wire;
}

void HttpConnection::exchange(QByteArray request, bool headRequest, Done done)
{
    request_ = std::move(request);
    headRequest_ = headRequest;
    done_ = std::move(done);
    in_.clear();
    read_ = 0;
    answered_ = false;
    socketError_ = -1;
    reply_ = HttpReply();
    headDone_ = false;
    keepAlive_ = true;
    chunked_ = false;
    untilClose_ = false;
    remaining_ = 0;
    inChunk_ = false;
    inTrailer_ = false;

    firstExchange_ = phase_ == Phase::Unopened;
    switch (phase_) {
    case Phase::Idle:
        send();
        break;
    case Phase::Unopened:
        phase_ = Phase::Opening;
        if (encrypted_)
            socket_->connectToHostEncrypted(host_, port_);
        else
            socket_->connectToHost(host_, port_);
        break;
    default:
        fail(HttpReply::Error::ConnectionFailed, tr("The connection is not usable."));
        break;
    }
}

void HttpConnection::send()
{
    if (phase_ != Phase::Opening && phase_ != Phase::Idle)
        return;
    phase_ = Phase::Waiting;
    // Header and body in one write, pushed out at once.
    socket_->write(request_);
    socket_->flush();
    request_.clear();
}

bool HttpConnection::isReusable() const
{
    if (phase_ != Phase::Idle || socket_->state() != QAbstractSocket::ConnectedState ||
        (encrypted_ && !socket_->isEncrypted()) || socket_->bytesAvailable() > 0)
        return false;
#ifdef Q_OS_UNIX
    // A close (or anything else) from the server that this thread has not handled yet.
    pollfd descriptor{int(socket_->socketDescriptor()), POLLIN | POLLRDHUP, 0};
    if (::poll(&descriptor, 1, 0) != 0)
        return false;
#endif
    return true;
}

void HttpConnection::abort()
{
    done_ = nullptr;
    phase_ = Phase::Closed;
    socket_->abort();
}

void HttpConnection::onReadyRead()
{
    in_ += socket_->readAll();
    if (phase_ != Phase::Waiting) {
        // Nothing is expected while idle: the connection is not reused.
        if (phase_ == Phase::Idle) {
            phase_ = Phase::Closed;
            socket_->abort();
            if (onIdleClosed_)
                onIdleClosed_(this);
        }
        return;
    }
    if (!in_.isEmpty())
        answered_ = true;
    if (parse())
        finish();
}

void HttpConnection::onEnded(QString const& reason)
{
    switch (phase_) {
    case Phase::Idle:
        phase_ = Phase::Closed;
        if (onIdleClosed_)
            onIdleClosed_(this);
        return;
    case Phase::Opening:
    case Phase::Waiting:
        break;
    default:
        return;
    }
    if (phase_ == Phase::Waiting && socket_->bytesAvailable() > 0) {
        in_ += socket_->readAll();
        answered_ = answered_ || !in_.isEmpty();
        if (parse()) {
            finish();
            return;
        }
    }
    if (headDone_ && untilClose_) {
        keepAlive_ = false;
        finish(); // the body ran to the end of the connection
        return;
    }
    if (!refused_.isEmpty())
        fail(HttpReply::Error::TlsRefused, refused_.first().errorString());
    else if (!answered_)
        fail(HttpReply::Error::ConnectionFailed, reason);
    else
        fail(HttpReply::Error::MalformedReply, tr("The connection ended within the answer."));
}

bool HttpConnection::parse()
{
    for (;;) {
        if (!headDone_) {
            const int headEnd = in_.indexOf("\r\n\r\n", read_);
            if (headEnd < 0) {
                if (in_.size() - read_ > maxHeadBytes)
                    fail(HttpReply::Error::MalformedReply, tr("The answer's header is too long."));
                return false;
            }
            if (!parseHead(headEnd))
                return false;
            if (!headDone_)
                continue; // an interim answer (1xx): the real one follows
        }
        if (chunked_)
            return parseChunks();
        const qint64 available = in_.size() - read_;
        if (untilClose_) {
            reply_.body += in_.mid(read_);
            read_ = in_.size();
            if (reply_.body.size() > maxBodyBytes)
                fail(HttpReply::Error::MalformedReply, tr("The answer is too long."));
            return false;
        }
        const qint64 take = std::min(available, remaining_);
        reply_.body += in_.mid(read_, int(take));
        read_ += int(take);
        remaining_ -= take;
        return remaining_ == 0;
    }
}

bool HttpConnection::parseHead(int headEnd)
{
    const QList<QByteArray> lines = in_.mid(read_, headEnd - read_).split('\n');
    read_ = headEnd + 4;
    const QByteArray statusLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = statusLine.split(' ');
    bool numeric = false;
    const int status = parts.value(1).toInt(&numeric);
    if (!statusLine.startsWith("HTTP/1.") || parts.size() < 2 || !numeric || status < 100 || status > 999) {
        fail(HttpReply::Error::MalformedReply, tr("The answer is not HTTP."));
        return false;
    }
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 contentLength = -1;
    bool badLength = false;
    QByteArray transferEncoding;
    QByteArray connection;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        headers << qMakePair(name, value);
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            bool isNumber = false;
            const qint64 length = value.toLongLong(&isNumber);
            badLength = badLength || !isNumber || length < 0 || (contentLength >= 0 && length != contentLength);
            contentLength = length;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            transferEncoding += (transferEncoding.isEmpty() ? "" : ",") + value.toLower();
        } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
            connection += ',' + value.toLower();
        }
    }
    if (status < 200 && status != 101)
        return true; // interim: skipped, the next head is read

    headDone_ = true;
    reply_.status = status;
    reply_.headers = headers;
    const bool http10 = statusLine.startsWith("HTTP/1.0");
    keepAlive_ = http10 ? connection.contains("keep-alive") : !connection.contains("close");
    if (headRequest_ || status == 204 || status == 304 || status == 101) {
        remaining_ = 0;
        keepAlive_ = keepAlive_ && status != 101;
    } else if (!transferEncoding.isEmpty()) {
        const QList<QByteArray> codings = transferEncoding.split(',');
        chunked_ = codings.last().trimmed() == "chunked";
        if (!chunked_) {
            untilClose_ = true;
            keepAlive_ = false;
        }
    } else if (contentLength >= 0) {
        if (badLength || contentLength > maxBodyBytes) {
            fail(HttpReply::Error::MalformedReply, tr("The answer's length is not usable."));
            return false;
        }
        remaining_ = contentLength;
    } else if (badLength) {
        fail(HttpReply::Error::MalformedReply, tr("The answer's length is not usable."));
        return false;
    } else {
        untilClose_ = true;
        keepAlive_ = false;
    }
    return true;
}

bool HttpConnection::parseChunks()
{
    for (;;) {
        if (inChunk_) {
            const qint64 take = std::min(qint64(in_.size() - read_), remaining_);
            reply_.body += in_.mid(read_, int(take));
            read_ += int(take);
            remaining_ -= take;
            if (remaining_ > 0)
                return false;
            if (in_.size() - read_ < 2)
                return false;
            if (in_.mid(read_, 2) != "\r\n") {
                fail(HttpReply::Error::MalformedReply, tr("The answer's chunks are broken."));
                return false;
            }
            read_ += 2;
            inChunk_ = false;
            continue;
        }
        const int lineEnd = in_.indexOf("\r\n", read_);
        if (lineEnd < 0) {
            if (in_.size() - read_ > maxHeadBytes)
                fail(HttpReply::Error::MalformedReply, tr("The answer's chunks are broken."));
            return false;
        }
        const QByteArray line = in_.mid(read_, lineEnd - read_);
        read_ = lineEnd + 2;
        if (inTrailer_) {
            if (line.isEmpty())
                return true; // the last chunk and its trailer are read
            continue;
        }
        QByteArray size = line;
        const int extension = size.indexOf(';');
        if (extension >= 0)
            size.truncate(extension);
        bool isNumber = false;
        const qint64 length = size.trimmed().toLongLong(&isNumber, 16);
        if (!isNumber || length < 0 || reply_.body.size() + length > maxBodyBytes) {
            fail(HttpReply::Error::MalformedReply, tr("The answer's chunks are broken."));
            return false;
        }
        if (length == 0)
            inTrailer_ = true;
        else {
            inChunk_ = true;
            remaining_ = length;
        }
    }
}

void HttpConnection::finish()
{
    // Bytes beyond the answer, or a server that wants to close: not used again.
    const bool reusable = keepAlive_ && read_ == in_.size() && phase_ == Phase::Waiting &&
                          socket_->state() == QAbstractSocket::ConnectedState;
    in_.clear();
    read_ = 0;
    phase_ = reusable ? Phase::Idle : Phase::Closed;
    if (!reusable)
        socket_->abort();
    Done done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(this, std::move(reply_), reusable);
}

void HttpConnection::fail(HttpReply::Error error, QString const& text)
{
    const bool wasOpening = phase_ == Phase::Opening;
    phase_ = Phase::Closed;
    socket_->abort();
    Done done = std::move(done_);
    done_ = nullptr;
    HttpReply reply;
    reply.error = error;
    reply.errorText = text;
    reply.socketError = socketError_;
    reply.duringHandshake = encrypted_ && wasOpening && tcpConnected_;
    reply.firstOnTlsConnection = encrypted_ && firstExchange_;
    reply.status = 0;
    if (done)
        done(this, std::move(reply), false);
}

} // namespace common
} // namespace vexo
