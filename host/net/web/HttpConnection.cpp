#include "host/net/web/HttpConnection.h"

#include <QSslSocket>

#include <algorithm>
#include <cstring>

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

// The bytes from begin to end without the white space around them.
void trim(char const*& begin, char const*& end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
        --end;
}

bool sameName(char const* begin, char const* end, char const* name)
{
    const int length = int(qstrlen(name));
    return end - begin == length && qstrnicmp(begin, name, uint(length)) == 0;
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
    // Kept between exchanges: an answer is read into the same buffer each time.
    in_.reserve(4096);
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
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A blocking wait that ran out of time leaves the connection as it is: what the
        // time-out means is the caller's to decide.
        if (error == QAbstractSocket::SocketTimeoutError)
            return;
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

void HttpConnection::exchange(QByteArray request, bool headRequest, bool readBody, Done done)
{
    request_ = std::move(request);
    headRequest_ = headRequest;
    readBody_ = readBody;
    done_ = std::move(done);
    in_.resize(0);
    read_ = 0;
    bodyBytes_ = 0;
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

void HttpConnection::waitForProgress(int msecs)
{
    bool progressed = false;
    switch (phase_) {
    case Phase::Opening:
        progressed = encrypted_ ? socket_->waitForEncrypted(msecs) : socket_->waitForConnected(msecs);
        break;
    case Phase::Waiting:
        progressed = socket_->waitForReadyRead(msecs);
        break;
    default:
        return;
    }
    // The socket's signals, emitted within the wait, have moved the exchange on or ended
    // it. A socket that ended without them ends the exchange here.
    if (!progressed && done_ && socket_->state() == QAbstractSocket::UnconnectedState &&
        socket_->error() != QAbstractSocket::SocketTimeoutError) {
        socketError_ = int(socket_->error());
        onEnded(socket_->errorString());
    }
}

qint64 HttpConnection::idleMs() const
{
    return phase_ == Phase::Idle && idleSince_.isValid() ? idleSince_.elapsed() : 0;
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

void HttpConnection::readAvailable()
{
    // Straight into the buffer, after what it holds.
    const qint64 available = socket_->bytesAvailable();
    if (available <= 0)
        return;
    const int held = in_.size();
    in_.resize(held + int(available));
    const qint64 got = socket_->read(in_.data() + held, available);
    in_.resize(held + int(std::max<qint64>(got, 0)));
}

void HttpConnection::onReadyRead()
{
    readAvailable();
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
        readAvailable();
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
            takeBody(available);
            if (bodyBytes_ > maxBodyBytes)
                fail(HttpReply::Error::MalformedReply, tr("The answer is too long."));
            return false;
        }
        const qint64 take = std::min(available, remaining_);
        takeBody(take);
        remaining_ -= take;
        return remaining_ == 0;
    }
}

bool HttpConnection::parseHead(int headEnd)
{
    // Read in place: only the headers kept in the reply are copied.
    char const* const data = in_.constData();
    char const* const headStop = data + headEnd;
    char const* line = data + read_;
    read_ = headEnd + 4;
    auto lineStop = [headStop](char const* from) {
        char const* stop = static_cast<char const*>(memchr(from, '\n', size_t(headStop - from)));
        return stop ? stop : headStop;
    };

    char const* statusStop = lineStop(line);
    char const* statusBegin = line;
    trim(statusBegin, statusStop);
    int status = 0;
    int digits = 0;
    bool numeric = statusStop - statusBegin >= 8 && memcmp(statusBegin, "HTTP/1.", 7) == 0;
    const bool http10 = numeric && statusBegin[7] == '0';
    if (numeric) {
        char const* at = static_cast<char const*>(memchr(statusBegin, ' ', size_t(statusStop - statusBegin)));
        numeric = at != nullptr;
        for (at = at ? at + 1 : statusStop; numeric && at < statusStop && *at != ' '; ++at, ++digits) {
            numeric = *at >= '0' && *at <= '9' && digits < 4;
            status = status * 10 + (*at - '0');
        }
    }
    if (!numeric || digits == 0 || status < 100 || status > 999) {
        fail(HttpReply::Error::MalformedReply, tr("The answer is not HTTP."));
        return false;
    }

    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 contentLength = -1;
    bool badLength = false;
    QByteArray transferEncoding;
    QByteArray connection;
    for (line = statusStop < headStop ? lineStop(line) + 1 : headStop; line < headStop;) {
        char const* stop = lineStop(line);
        char const* const next = stop + 1;
        char const* colon = static_cast<char const*>(memchr(line, ':', size_t(stop - line)));
        char const* nameBegin = line;
        char const* nameStop = colon ? colon : line;
        trim(nameBegin, nameStop);
        if (colon && nameStop > nameBegin) {
            char const* valueBegin = colon + 1;
            char const* valueStop = stop;
            trim(valueBegin, valueStop);
            const int valueLength = int(valueStop - valueBegin);
            if (readBody_ || sameName(nameBegin, nameStop, "location"))
                headers << qMakePair(QByteArray(nameBegin, int(nameStop - nameBegin)),
                                     QByteArray(valueBegin, valueLength));
            if (sameName(nameBegin, nameStop, "content-length")) {
                bool isNumber = false;
                const qint64 length = QByteArray::fromRawData(valueBegin, valueLength).toLongLong(&isNumber);
                badLength = badLength || !isNumber || length < 0 || (contentLength >= 0 && length != contentLength);
                contentLength = length;
            } else if (sameName(nameBegin, nameStop, "transfer-encoding")) {
                transferEncoding +=
                    (transferEncoding.isEmpty() ? "" : ",") + QByteArray(valueBegin, valueLength).toLower();
            } else if (sameName(nameBegin, nameStop, "connection")) {
                connection += ',' + QByteArray(valueBegin, valueLength).toLower();
            }
        }
        line = next;
    }
    if (status < 200 && status != 101)
        return true; // interim: skipped, the next head is read

    headDone_ = true;
    reply_.status = status;
    reply_.headers = std::move(headers);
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

void HttpConnection::takeBody(qint64 length)
{
    if (length <= 0)
        return;
    if (readBody_)
        reply_.body.append(in_.constData() + read_, int(length));
    bodyBytes_ += length;
    read_ += int(length);
    if (read_ == in_.size() && !readBody_) {
        // All of it consumed: the buffer starts over rather than grow with a long body.
        in_.resize(0);
        read_ = 0;
    }
}

bool HttpConnection::parseChunks()
{
    for (;;) {
        if (inChunk_) {
            const qint64 take = std::min(qint64(in_.size() - read_), remaining_);
            takeBody(take);
            remaining_ -= take;
            if (remaining_ > 0)
                return false;
            if (in_.size() - read_ < 2)
                return false;
            if (in_.at(read_) != '\r' || in_.at(read_ + 1) != '\n') {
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
        if (!isNumber || length < 0 || bodyBytes_ + length > maxBodyBytes) {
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
    in_.resize(0);
    read_ = 0;
    phase_ = reusable ? Phase::Idle : Phase::Closed;
    if (reusable)
        idleSince_.start();
    else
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
