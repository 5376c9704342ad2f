#include "host/net/web/HttpConnection.h"

#include <QAbstractSocket>

#include <algorithm>

namespace vexo {
namespace common {

namespace {

constexpr int readChunk = 16 * 1024;
// A request is written (and TLS-encrypted) in pieces of this size at most: its first
// bytes leave at once, and an early answer is noticed between pieces.
constexpr int sendPiece = 128 * 1024;

} // namespace

HttpConnection::HttpConnection(QString host, quint16 port, bool encrypted, QSslConfiguration tls,
                               QList<QSslError> ignorable)
    : host_(std::move(host)),
      port_(port),
      encrypted_(encrypted),
      ignorable_(std::move(ignorable)),
      tls_(std::move(tls))
{
}

HttpConnection::~HttpConnection()
{
    close();
}

void HttpConnection::close()
{
    tls_.end();
    socket_.close();
    phase_ = Phase::Closed;
}

HttpReply HttpConnection::exchange(QByteArray const& request, bool headRequest, bool readBody, int timeoutMs,
                                   int connectMs, bool* reusable)
{
    clock_.start();
    socket_.beginExchange();
    timeoutMs_ = timeoutMs > 0 ? timeoutMs : 30000;
    connectMs_ = connectMs > 0 ? std::min(connectMs, timeoutMs_) : timeoutMs_;
    framing_.start(headRequest, readBody);
    ended_ = false;
    answered_ = false;
    sending_ = Sending::Sent;
    sentBytes_ = 0;
    socketError_ = -1;
    reply_ = HttpReply();
    reusable_ = false;

    firstExchange_ = phase_ == Phase::Unopened;
    if (phase_ == Phase::Unopened) {
        open();
    } else if (phase_ != Phase::Idle) {
        fail(HttpReply::Error::ConnectionFailed, QStringLiteral("The connection is not usable."));
    }
    if (!ended_) {
        phase_ = Phase::Waiting;
        if (sendRequest(request))
            readAnswer(timeoutMs_);
    }
    *reusable = reusable_;
    return std::move(reply_);
}

bool HttpConnection::open()
{
    phase_ = Phase::Opening;
    tcpConnected_ = false;
    if (!settled(socket_.connect(host_, port_, connectMs_)))
        return false;
    tcpConnected_ = true;
    return !encrypted_ || (handshake() && checkPeer());
}

bool HttpConnection::settled(ConnectionSocket::Result result)
{
    switch (result) {
    case ConnectionSocket::Result::Done:
        return true;
    case ConnectionSocket::Result::TimedOut:
        timedOut(phase_ == Phase::Opening);
        return false;
    case ConnectionSocket::Result::Ended:
        onEnded(socket_.error(), socket_.reason());
        return false;
    case ConnectionSocket::Result::Failed:
        socketError_ = socket_.error();
        fail(HttpReply::Error::ConnectionFailed, socket_.reason());
        return false;
    }
    return false;
}

bool HttpConnection::handshake()
{
    QString reason;
    if (!tls_.begin(host_, &reason)) {
        socketError_ = int(QAbstractSocket::SslInvalidUserDataError);
        fail(HttpReply::Error::ConnectionFailed, reason);
        return false;
    }
    for (;;) {
        const TlsSession::Step step = tls_.handshake();
        if (!flushTls(connectMs_))
            return false;
        if (step == TlsSession::Step::Done)
            return true;
        if (step == TlsSession::Step::Failed) {
            socketError_ = int(QAbstractSocket::SslHandshakeFailedError);
            fail(HttpReply::Error::ConnectionFailed,
                 QStringLiteral("Error during SSL handshake: ") + TlsSession::errorText());
            return false;
        }
        if (!receive(connectMs_))
            return false;
    }
}

bool HttpConnection::checkPeer()
{
    QString refusal;
    if (tls_.accepts(host_, ignorable_, &refusal))
        return true;
    fail(HttpReply::Error::TlsRefused, refusal);
    return false;
}

bool HttpConnection::sendRequest(QByteArray const& request)
{
    sending_ = Sending::Sending;
    if (!encrypted_) {
        if (!sendAll(request.constData(), request.size(), timeoutMs_))
            return false;
    } else {
        for (int at = 0; at < request.size() && sending_ == Sending::Sending;) {
            const int piece = std::min(request.size() - at, sendPiece);
            if (!tls_.write(request.constData() + at, piece)) {
                socketError_ = int(QAbstractSocket::SslInternalError);
                fail(HttpReply::Error::ConnectionFailed, TlsSession::errorText());
                return false;
            }
            at += piece;
            if (!flushTls(timeoutMs_))
                return false;
        }
    }
    if (sending_ == Sending::Sending)
        sending_ = Sending::Sent;
    return true;
}

bool HttpConnection::sendAll(char const* data, qint64 size, qint64 deadline)
{
    bool waited = false;
    while (size > 0 && sending_ != Sending::Cut) {
        const bool request = phase_ == Phase::Waiting && sending_ == Sending::Sending;
        // Between two writes of a request: has the server answered already?
        if (request && (sentBytes_ > 0 || waited) && socket_.hasInput()) {
            readWhileSending();
            if (ended_)
                return false;
            continue;
        }
        // A request waits for room or for an early answer, whichever comes first.
        qint64 sent = 0;
        const ConnectionSocket::Result result =
            socket_.send(data, std::min<qint64>(size, sendPiece), deadline, request, &sent);
        if (result == ConnectionSocket::Result::Done) {
            data += sent;
            size -= sent;
            sentBytes_ += sent;
            waited = waited || sent == 0;
            continue;
        }
        if (result == ConnectionSocket::Result::Ended && request) {
            // The server may have answered before it closed: what arrived is read.
            const int error = socket_.error();
            const QString reason = socket_.reason();
            readWhileSending();
            if (ended_)
                return false;
            if (answered_) {
                sending_ = Sending::Cut;
                break;
            }
            onEnded(error, reason);
            return false;
        }
        return settled(result);
    }
    return true;
}

void HttpConnection::readWhileSending()
{
    char buffer[readChunk];
    for (;;) {
        int got = 0;
        const ConnectionSocket::Result result = socket_.receiveNow(buffer, readChunk, &got);
        if (result != ConnectionSocket::Result::Done) {
            // Everything before the end was read: the exchange ends as a read would end it.
            settled(result);
            return;
        }
        if (got == 0)
            break;
        if (!encrypted_) {
            framing_.buffer().append(buffer, got);
            if (took())
                return;
            continue;
        }
        tls_.fromNetwork(buffer, got);
        if (readTls(false, 0))
            return;
    }
    // The head of a final answer: the rest of the request is not wanted. (An interim
    // answer, or bytes that are no answer yet, let the writing go on.)
    if (framing_.hasHead())
        sending_ = Sending::Cut;
}

bool HttpConnection::flushTls(qint64 deadline)
{
    for (;;) {
        // Nothing more goes out after a request cut short (its last record may be cut).
        if (sending_ == Sending::Cut) {
            tls_.dropOutgoing();
            return true;
        }
        char* pending = nullptr;
        const long size = tls_.outgoing(&pending);
        if (size <= 0)
            return true;
        // Taken out first: reading an early answer while these go out may queue more.
        const QByteArray out(pending, int(size));
        tls_.dropOutgoing();
        if (!sendAll(out.constData(), out.size(), deadline))
            return false;
    }
}

bool HttpConnection::receive(qint64 deadline)
{
    int got = 0;
    if (encrypted_) {
        char buffer[readChunk];
        if (!settled(socket_.receive(buffer, readChunk, deadline, &got)))
            return false;
        tls_.fromNetwork(buffer, got);
        return true;
    }
    QByteArray& in = framing_.buffer();
    in.resize(in.size() + readChunk);
    const ConnectionSocket::Result result = socket_.receive(in.data() + in.size() - readChunk, readChunk, deadline, &got);
    in.resize(in.size() - readChunk + got);
    return settled(result);
}

void HttpConnection::readAnswer(qint64 deadline)
{
    socket_.expectAnswer();
    for (;;) {
        // What the TLS layer holds already, then more from the socket.
        if (encrypted_) {
            if (tls_.holdsInput() && readTls(true, deadline))
                return;
            if (!receive(deadline))
                return;
            continue;
        }
        QByteArray const& in = framing_.buffer();
        const int before = in.size();
        if (!receive(deadline))
            return;
        if (in.size() > before && took())
            return;
    }
}

bool HttpConnection::readTls(bool flush, qint64 deadline)
{
    QByteArray& in = framing_.buffer();
    for (;;) {
        const int held = in.size();
        in.resize(held + readChunk);
        int got = 0;
        const TlsSession::Read read = tls_.read(in.data() + held, readChunk, &got);
        in.resize(held + got);
        if (read == TlsSession::Read::Data) {
            if (took())
                return true;
            continue;
        }
        if (flush && !flushTls(deadline)) // a TLS message of its own that wants an answer
            return true;
        if (read == TlsSession::Read::WantMore)
            return false; // no more application data (a session ticket, a partial record)
        if (read == TlsSession::Read::Closed) {
            onEnded(int(QAbstractSocket::RemoteHostClosedError), ConnectionSocket::remoteClosedText());
        } else {
            // An alert from the server: on a new connection before any answer, the
            // server ending the handshake it had let finish (a refused client
            // certificate under TLS 1.3).
            const QString reason = TlsSession::errorText();
            onEnded(int(firstExchange_ && !answered_ ? QAbstractSocket::RemoteHostClosedError
                                                     : QAbstractSocket::SslInternalError),
                    reason.isEmpty() ? ConnectionSocket::remoteClosedText() : reason);
        }
        return true;
    }
}

bool HttpConnection::took()
{
    answered_ = true;
    switch (framing_.take()) {
    case HttpFraming::Progress::Answered:
        finish();
        break;
    case HttpFraming::Progress::Malformed:
        fail(HttpReply::Error::MalformedReply, framing_.error());
        break;
    case HttpFraming::Progress::More:
        break;
    }
    return ended_;
}

void HttpConnection::timedOut(bool duringOpen)
{
    // Given up: the connection is closed, its answer would come too late.
    if (duringOpen && connectMs_ < timeoutMs_ && clock_.elapsed() < timeoutMs_) {
        socketError_ = int(QAbstractSocket::SocketTimeoutError);
        fail(HttpReply::Error::ConnectionFailed, QStringLiteral("no connection within %1 ms").arg(connectMs_));
    } else {
        fail(HttpReply::Error::TimedOut, QStringLiteral("The request timed out after %1 ms.").arg(timeoutMs_));
    }
}

qint64 HttpConnection::idleMs() const
{
    return phase_ == Phase::Idle && idleSince_.isValid() ? idleSince_.elapsed() : 0;
}

bool HttpConnection::isReusable() const
{
    if (phase_ != Phase::Idle || !socket_.isOpen() || (encrypted_ && tls_.holdsUnread()))
        return false;
    return socket_.isQuiet();
}

void HttpConnection::onEnded(int socketError, QString const& reason)
{
    if (phase_ == Phase::Waiting && framing_.endsWithConnection()) {
        finish(); // the body ran to the end of the connection
        return;
    }
    socketError_ = socketError;
    if (!answered_)
        fail(HttpReply::Error::ConnectionFailed, reason);
    else
        fail(HttpReply::Error::MalformedReply, QStringLiteral("The connection ended within the answer."));
}

void HttpConnection::finish()
{
    // Bytes beyond the answer, a server that wants to close, or a request not written
    // whole: not used again.
    const bool reusable = framing_.keepsConnection() && sending_ == Sending::Sent && phase_ == Phase::Waiting &&
                          socket_.isOpen() &&
                          (!encrypted_ || !tls_.holdsUnread());
    framing_.clear();
    reply_ = framing_.takeReply();
    if (reusable) {
        phase_ = Phase::Idle;
        idleSince_.start();
    } else {
        close();
    }
    reusable_ = reusable;
    ended_ = true;
}

void HttpConnection::fail(HttpReply::Error error, QString const& text)
{
    const bool wasOpening = phase_ == Phase::Opening;
    close();
    HttpReply reply;
    reply.error = error;
    reply.errorText = text;
    reply.socketError = socketError_;
    reply.duringHandshake = encrypted_ && wasOpening && tcpConnected_;
    reply.firstOnTlsConnection = encrypted_ && firstExchange_;
    reply.status = 0;
    reply_ = std::move(reply);
    reusable_ = false;
    ended_ = true;
}

} // namespace common
} // namespace vexo
