#include "host/net/web/HttpConnection.h"

#include "host/core/tasks/MainThread.h"

#include <QAbstractSocket>
#include <QEventLoop>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vexo {
namespace common {

namespace {

constexpr int maxHeadBytes = 64 * 1024;
constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;
constexpr int readChunk = 16 * 1024;
// A request is written (and TLS-encrypted) in pieces of this size at most: its first
// bytes leave at once, and an early answer is noticed between pieces.
constexpr int sendPiece = 128 * 1024;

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

QString remoteClosedText()
{
    return QStringLiteral("The remote host closed the connection");
}

// The reasons OpenSSL queued for this thread, oldest first; the queue is emptied.
QString tlsErrorText()
{
    QString text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QString::fromLatin1(buffer);
    }
    return text;
}

// Empties the thread's OpenSSL error queue (whatever else left in it), as a TLS call
// needs it to report its own outcome.
void clearTlsErrors()
{
    if (ERR_peek_error() != 0)
        ERR_clear_error();
}

// The certificate error a verification result stands for.
QSslError::SslError sslErrorOf(int verifyResult)
{
    switch (verifyResult) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return QSslError::UnableToGetIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        return QSslError::UnableToDecryptCertificateSignature;
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return QSslError::UnableToDecodeIssuerPublicKey;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return QSslError::CertificateSignatureFailed;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QSslError::CertificateNotYetValid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QSslError::CertificateExpired;
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        return QSslError::InvalidNotBeforeField;
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return QSslError::InvalidNotAfterField;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return QSslError::SelfSignedCertificate;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QSslError::SelfSignedCertificateInChain;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return QSslError::UnableToGetLocalIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QSslError::UnableToVerifyFirstCertificate;
    case X509_V_ERR_CERT_REVOKED:
        return QSslError::CertificateRevoked;
    case X509_V_ERR_INVALID_CA:
        return QSslError::InvalidCaCertificate;
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return QSslError::PathLengthExceeded;
    case X509_V_ERR_INVALID_PURPOSE:
        return QSslError::InvalidPurpose;
    case X509_V_ERR_CERT_UNTRUSTED:
        return QSslError::CertificateUntrusted;
    case X509_V_ERR_CERT_REJECTED:
        return QSslError::CertificateRejected;
    case X509_V_ERR_SUBJECT_ISSUER_MISMATCH:
        return QSslError::SubjectIssuerMismatch;
    case X509_V_ERR_AKID_ISSUER_SERIAL_MISMATCH:
        return QSslError::AuthorityIssuerSerialNumberMismatch;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QSslError::HostNameMismatch;
    default:
        return QSslError::UnspecifiedError;
    }
}

// Every verification error of the handshake is noted and the handshake goes on: whether
// the errors refuse the server is decided when it has ended (HttpConnection::checkPeer).
int verifyPeerCertificate(int ok, X509_STORE_CTX* store)
{
    if (!ok) {
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        if (auto* errors = ssl ? static_cast<QList<int>*>(SSL_get_app_data(ssl)) : nullptr)
            errors->append(int(sslErrorOf(X509_STORE_CTX_get_error(store))));
    }
    return 1;
}

X509* toX509(QSslCertificate const& certificate)
{
    const QByteArray der = certificate.toDer();
    auto const* data = reinterpret_cast<unsigned char const*>(der.constData());
    return der.isEmpty() ? nullptr : d2i_X509(nullptr, &data, der.size());
}

// An OpenSSL client context with the configuration's certificate chain and key, the
// CAs it trusts (none given: the system's) and the peer check. Null when the key or a
// certificate cannot be used; reason says why.
SSL_CTX* makeContext(QSslConfiguration const& tls, QString* reason)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        *reason = tlsErrorText();
        return nullptr;
    }
    bool usable = true;
    QList<QSslCertificate> chain = tls.localCertificateChain();
    if (chain.isEmpty() && !tls.localCertificate().isNull())
        chain << tls.localCertificate();
    for (int i = 0; usable && i < chain.size(); ++i) {
        X509* certificate = toX509(chain[i]);
        usable = certificate != nullptr;
        if (usable && i == 0) {
            usable = SSL_CTX_use_certificate(context, certificate) == 1;
            X509_free(certificate);
        } else if (usable) {
            usable = SSL_CTX_add0_chain_cert(context, certificate) == 1;
            if (!usable)
                X509_free(certificate);
        }
    }
    if (usable && !tls.privateKey().isNull()) {
        // The key goes over in memory only; the copy is wiped.
        QByteArray pem = tls.privateKey().toPem();
        BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
        EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        OPENSSL_cleanse(pem.data(), size_t(pem.size()));
        usable = key && SSL_CTX_use_PrivateKey(context, key) == 1;
        EVP_PKEY_free(key);
    }
    const QList<QSslCertificate> authorities = tls.caCertificates();
    if (authorities.isEmpty()) {
        SSL_CTX_set_default_verify_paths(context);
    } else {
        X509_STORE* store = SSL_CTX_get_cert_store(context);
        for (auto const& authority : authorities) {
            if (X509* certificate = toX509(authority)) {
                X509_STORE_add_cert(store, certificate);
                X509_free(certificate);
            }
        }
    }
    if (!usable) {
        *reason = QStringLiteral("The client certificate or its key cannot be used: ") + tlsErrorText();
        SSL_CTX_free(context);
        return nullptr;
    }
    const QSslSocket::PeerVerifyMode mode = tls.peerVerifyMode();
    const bool verify = mode == QSslSocket::VerifyPeer || mode == QSslSocket::AutoVerifyPeer;
    SSL_CTX_set_verify(context, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, verify ? verifyPeerCertificate : nullptr);
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return context;
}

bool isIpAddress(QString const& host)
{
    return !QHostAddress(host).isNull();
}

} // namespace

HttpConnection::HttpConnection(QString host, quint16 port, bool encrypted, QSslConfiguration tls,
                               QList<QSslError> ignorable)
    : host_(std::move(host)),
      port_(port),
      encrypted_(encrypted),
      tls_(std::move(tls)),
      ignorable_(std::move(ignorable))
{
    // Kept between exchanges: an answer is read into the same buffer each time.
    in_.reserve(readChunk);
}

HttpConnection::~HttpConnection()
{
    close();
    if (context_)
        SSL_CTX_free(context_);
}

void HttpConnection::close()
{
    if (ssl_)
        SSL_free(ssl_); // and its two memory BIOs
    ssl_ = nullptr;
    fromNet_ = nullptr;
    toNet_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    readTimeoutMs_ = 0;
    phase_ = Phase::Closed;
}

QByteArray HttpConnection::frameHead(HttpRequest const& request, QString* error)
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
    wire.reserve(200 + request.body.size());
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
    return wire;
}

void HttpConnection::finishFrame(QByteArray& wire, QByteArray const& method, QByteArray const& body)
{
    if (!body.isEmpty() || method == "POST" || method == "PUT") {
        char length[32];
        const int digits = qsnprintf(length, sizeof length, "Content-Length: %d\r\n\r\n", body.size());
        wire.append(length, digits);
    } else {
        wire += "\r\n";
    }
    wire += body;
}

HttpReply HttpConnection::exchange(QByteArray const& request, bool headRequest, bool readBody, int timeoutMs,
                                   int connectMs, bool* reusable)
{
    clock_.start();
    mainThread_ = isMainThread();
    timeoutMs_ = timeoutMs > 0 ? timeoutMs : 30000;
    connectMs_ = connectMs > 0 ? std::min(connectMs, timeoutMs_) : timeoutMs_;
    headRequest_ = headRequest;
    readBody_ = readBody;
    ended_ = false;
    in_.resize(0);
    read_ = 0;
    bodyBytes_ = 0;
    answered_ = false;
    sending_ = Sending::Sent;
    sentBytes_ = 0;
    socketError_ = -1;
    reply_ = HttpReply();
    reusable_ = false;
    headDone_ = false;
    keepAlive_ = true;
    chunked_ = false;
    untilClose_ = false;
    remaining_ = 0;
    inChunk_ = false;
    inTrailer_ = false;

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
    verifyErrors_.clear();
    if (!connectSocket())
        return false;
    tcpConnected_ = true;
    return !encrypted_ || (handshake() && checkPeer());
}

bool HttpConnection::connectSocket()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = isIpAddress(host_) ? AI_NUMERICHOST : AI_ADDRCONFIG;
    addrinfo* addresses = nullptr;
    const QByteArray name = host_.toUtf8();
    const QByteArray service = QByteArray::number(port_);
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &addresses) != 0 || !addresses) {
        socketError_ = int(QAbstractSocket::HostNotFoundError);
        fail(HttpReply::Error::ConnectionFailed, QStringLiteral("Host not found"));
        return false;
    }
    int lastError = ECONNREFUSED;
    for (addrinfo const* address = addresses; address && fd_ < 0; address = address->ai_next) {
        fd_ = ::socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastError = errno;
            continue;
        }
        // Nagle's algorithm would hold a request back until the previous answer's
        // delayed acknowledgement.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int result = ::connect(fd_, address->ai_addr, address->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            if (waitFor(POLLOUT, connectMs_) == Wait::TimedOut) {
                ::freeaddrinfo(addresses);
                timedOut(true);
                return false;
            }
            int error = 0;
            socklen_t length = sizeof error;
            result = ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
            errno = error ? error : errno;
        }
        if (result != 0) {
            lastError = errno;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ::freeaddrinfo(addresses);
    if (fd_ >= 0) {
        // From now on the socket blocks only where a call asks it to: a thread that waits
        // for an answer waits in the read itself (receive()).
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return true;
    }
    switch (lastError) {
    case ECONNREFUSED:
        socketError_ = int(QAbstractSocket::ConnectionRefusedError);
        fail(HttpReply::Error::ConnectionFailed, QStringLiteral("Connection refused"));
        break;
    case ENETUNREACH:
    case EHOSTUNREACH:
        socketError_ = int(QAbstractSocket::NetworkError);
        fail(HttpReply::Error::ConnectionFailed, QStringLiteral("Network unreachable"));
        break;
    default:
        socketError_ = int(QAbstractSocket::UnknownSocketError);
        fail(HttpReply::Error::ConnectionFailed, QString::fromLocal8Bit(strerror(lastError)));
        break;
    }
    return false;
}

bool HttpConnection::handshake()
{
    QString reason;
    if (!context_)
        context_ = makeContext(tls_, &reason);
    ssl_ = context_ ? SSL_new(context_) : nullptr;
    if (!ssl_) {
        socketError_ = int(QAbstractSocket::SslInvalidUserDataError);
        fail(HttpReply::Error::ConnectionFailed, reason.isEmpty() ? tlsErrorText() : reason);
        return false;
    }
    fromNet_ = BIO_new(BIO_s_mem());
    toNet_ = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(fromNet_, -1); // empty: wait for more, not the end
    SSL_set_bio(ssl_, fromNet_, toNet_);
    SSL_set_app_data(ssl_, &verifyErrors_);
    if (!isIpAddress(host_))
        SSL_set_tlsext_host_name(ssl_, host_.toUtf8().constData());
    SSL_set_connect_state(ssl_);
    for (;;) {
        clearTlsErrors();
        const int result = SSL_do_handshake(ssl_);
        const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
        if (!flushTls(connectMs_))
            return false;
        if (result == 1)
            return true;
        if (error != SSL_ERROR_WANT_READ) {
            socketError_ = int(QAbstractSocket::SslHandshakeFailedError);
            fail(HttpReply::Error::ConnectionFailed, QStringLiteral("Error during SSL handshake: ") + tlsErrorText());
            return false;
        }
        if (!receive(connectMs_))
            return false;
    }
}

bool HttpConnection::checkPeer()
{
    const QSslSocket::PeerVerifyMode mode = tls_.peerVerifyMode();
    if (mode != QSslSocket::VerifyPeer && mode != QSslSocket::AutoVerifyPeer)
        return true;
    QList<int> errors = verifyErrors_;
    X509* peer = SSL_get1_peer_certificate(ssl_);
    if (!peer) {
        errors << int(QSslError::NoPeerCertificate);
    } else {
        const QByteArray name = host_.toUtf8();
        const bool matches = (isIpAddress(host_) && X509_check_ip_asc(peer, name.constData(), 0) == 1) ||
                             X509_check_host(peer, name.constData(), size_t(name.size()), 0, nullptr) == 1;
        if (!matches)
            errors << int(QSslError::HostNameMismatch);
        X509_free(peer);
    }
    // Refused unless every error is of an ignorable kind.
    for (int error : errors) {
        bool ignorable = false;
        for (auto const& allowed : ignorable_)
            ignorable = ignorable || int(allowed.error()) == error;
        if (!ignorable) {
            fail(HttpReply::Error::TlsRefused, QSslError(QSslError::SslError(error)).errorString());
            return false;
        }
    }
    return true;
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
            clearTlsErrors();
            if (SSL_write(ssl_, request.constData() + at, piece) != piece) {
                socketError_ = int(QAbstractSocket::SslInternalError);
                fail(HttpReply::Error::ConnectionFailed, tlsErrorText());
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
        if (request && (sentBytes_ > 0 || waited)) {
            pollfd descriptor{fd_, POLLIN, 0};
            if (::poll(&descriptor, 1, 0) > 0) {
                readWhileSending();
                if (ended_)
                    return false;
                continue;
            }
        }
        const ssize_t sent = ::send(fd_, data, size_t(std::min<qint64>(size, sendPiece)), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= sent;
            sentBytes_ += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A request waits for room or for an early answer, whichever comes first.
            if (waitFor(request ? short(POLLOUT | POLLIN) : short(POLLOUT), deadline) == Wait::TimedOut) {
                timedOut(phase_ == Phase::Opening);
                return false;
            }
            waited = true;
            continue;
        }
        const int error = errno;
        if (request) {
            // The server may have answered before it closed: what arrived is read.
            readWhileSending();
            if (ended_)
                return false;
            if (answered_) {
                sending_ = Sending::Cut;
                break;
            }
        }
        if (error == EPIPE || error == ECONNRESET)
            onEnded(int(QAbstractSocket::RemoteHostClosedError), remoteClosedText());
        else
            onEnded(int(QAbstractSocket::UnknownSocketError), QString::fromLocal8Bit(strerror(error)));
        return false;
    }
    return true;
}

void HttpConnection::readWhileSending()
{
    char buffer[readChunk];
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) {
            // Everything before the end was read: the exchange ends as a read would end it.
            if (got == 0 || errno == ECONNRESET || errno == EPIPE)
                onEnded(int(QAbstractSocket::RemoteHostClosedError), remoteClosedText());
            else
                onEnded(int(QAbstractSocket::UnknownSocketError), QString::fromLocal8Bit(strerror(errno)));
            return;
        }
        if (!encrypted_) {
            in_.append(buffer, int(got));
            if (took())
                return;
            continue;
        }
        BIO_write(fromNet_, buffer, int(got));
        for (;;) {
            const int held = in_.size();
            in_.resize(held + readChunk);
            clearTlsErrors();
            const int read = SSL_read(ssl_, in_.data() + held, readChunk);
            in_.resize(held + std::max(read, 0));
            if (read > 0) {
                if (took())
                    return;
                continue;
            }
            const int error = SSL_get_error(ssl_, read);
            if (error == SSL_ERROR_WANT_READ)
                break; // no more application data (a session ticket, a partial record)
            if (error == SSL_ERROR_ZERO_RETURN) {
                onEnded(int(QAbstractSocket::RemoteHostClosedError), remoteClosedText());
            } else {
                const QString reason = tlsErrorText();
                onEnded(int(firstExchange_ && !answered_ ? QAbstractSocket::RemoteHostClosedError
                                                         : QAbstractSocket::SslInternalError),
                        reason.isEmpty() ? remoteClosedText() : reason);
            }
            return;
        }
    }
    // The head of a final answer: the rest of the request is not wanted. (An interim
    // answer, or bytes that are no answer yet, let the writing go on.)
    if (headDone_)
        sending_ = Sending::Cut;
}

bool HttpConnection::flushTls(qint64 deadline)
{
    for (;;) {
        // Nothing more goes out after a request cut short (its last record may be cut).
        if (sending_ == Sending::Cut) {
            (void)BIO_reset(toNet_);
            return true;
        }
        char* pending = nullptr;
        const long size = BIO_get_mem_data(toNet_, &pending);
        if (size <= 0)
            return true;
        // Taken out first: reading an early answer while these go out may queue more.
        const QByteArray out(pending, int(size));
        (void)BIO_reset(toNet_);
        if (!sendAll(out.constData(), out.size(), deadline))
            return false;
    }
}

bool HttpConnection::receive(qint64 deadline)
{
    // Waits first when the socket has shown that it is empty (no bytes yet after a
    // request, or fewer than asked for last time): a thread other than the main thread
    // in the read itself, bounded by the socket's receive time-out; the main thread in
    // its event loop.
    for (;;) {
        const bool block = mustWait_ && !mainThread_ && armReadTimeout(deadline);
        if (mustWait_ && !block && waitFor(POLLIN, deadline) == Wait::TimedOut) {
            timedOut(phase_ == Phase::Opening);
            return false;
        }
        char buffer[readChunk];
        char* into = buffer;
        if (!encrypted_) {
            in_.resize(in_.size() + readChunk);
            into = in_.data() + in_.size() - readChunk;
        }
        const ssize_t got = ::recv(fd_, into, readChunk, block ? 0 : MSG_DONTWAIT);
        if (!encrypted_)
            in_.resize(in_.size() - readChunk + int(std::max<ssize_t>(got, 0)));
        if (got > 0) {
            mustWait_ = got < readChunk;
            if (encrypted_)
                BIO_write(fromNet_, buffer, int(got));
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            mustWait_ = true;
            if (block && clock_.elapsed() >= deadline) {
                timedOut(phase_ == Phase::Opening);
                return false;
            }
            continue;
        }
        if (got == 0 || errno == ECONNRESET)
            onEnded(int(QAbstractSocket::RemoteHostClosedError), remoteClosedText());
        else
            onEnded(int(QAbstractSocket::UnknownSocketError), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
}

bool HttpConnection::armReadTimeout(qint64 deadline)
{
    const qint64 left = deadline - clock_.elapsed();
    if (left <= 0)
        return false;
    // Set again only when the set one would end the wait more than a little after the
    // deadline, or far before it: a run of requests with one time limit sets it once.
    if (readTimeoutMs_ <= 0 || readTimeoutMs_ > left + 10 || readTimeoutMs_ < left - 1000) {
        timeval limit{};
        limit.tv_sec = time_t(left / 1000);
        limit.tv_usec = suseconds_t((left % 1000) * 1000);
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
            return false;
        readTimeoutMs_ = left;
    }
    return true;
}

void HttpConnection::readAnswer(qint64 deadline)
{
    mustWait_ = true; // the answer cannot be there yet
    for (;;) {
        // What the TLS layer holds already, then more from the socket.
        if (encrypted_ && (SSL_has_pending(ssl_) || BIO_ctrl_pending(fromNet_) > 0)) {
            for (;;) {
                const int held = in_.size();
                in_.resize(held + readChunk);
                clearTlsErrors();
                const int got = SSL_read(ssl_, in_.data() + held, readChunk);
                in_.resize(held + std::max(got, 0));
                if (got > 0) {
                    if (took())
                        return;
                    continue;
                }
                const int error = SSL_get_error(ssl_, got);
                if (!flushTls(deadline)) // a TLS message of its own that wants an answer
                    return;
                if (error == SSL_ERROR_WANT_READ)
                    break;
                if (error == SSL_ERROR_ZERO_RETURN) {
                    onEnded(int(QAbstractSocket::RemoteHostClosedError), remoteClosedText());
                } else {
                    // An alert from the server: on a new connection before any answer, the
                    // server ending the handshake it had let finish (a refused client
                    // certificate under TLS 1.3).
                    const QString reason = tlsErrorText();
                    onEnded(int(firstExchange_ && !answered_ ? QAbstractSocket::RemoteHostClosedError
                                                             : QAbstractSocket::SslInternalError),
                            reason.isEmpty() ? remoteClosedText() : reason);
                }
                return;
            }
        }
        if (encrypted_) {
            if (!receive(deadline))
                return;
            continue;
        }
        const int before = in_.size();
        if (!receive(deadline))
            return;
        if (in_.size() > before && took())
            return;
    }
}

bool HttpConnection::took()
{
    answered_ = true;
    if (parse())
        finish();
    return ended_;
}

HttpConnection::Wait HttpConnection::waitFor(short events, qint64 deadline)
{
    for (;;) {
        const qint64 left = deadline - clock_.elapsed();
        if (left <= 0)
            return Wait::TimedOut;
        pollfd descriptor{fd_, events, 0};
        if (!mainThread_) {
            const int ready = ::poll(&descriptor, 1, int(std::min<qint64>(left, 1 << 30)));
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return Wait::Ready; // an error shows in the next step
            continue;
        }
        // The main thread goes on handling its events while it waits.
        if (::poll(&descriptor, 1, 0) > 0)
            return Wait::Ready;
        QEventLoop loop;
        QSocketNotifier readable(fd_, QSocketNotifier::Read);
        QSocketNotifier writable(fd_, QSocketNotifier::Write);
        readable.setEnabled(events & POLLIN);
        writable.setEnabled(events & POLLOUT);
        QObject::connect(&readable, SIGNAL(activated(int)), &loop, SLOT(quit()));
        QObject::connect(&writable, SIGNAL(activated(int)), &loop, SLOT(quit()));
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(std::min<qint64>(left, 1 << 30)));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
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
    if (phase_ != Phase::Idle || fd_ < 0 || (encrypted_ && (SSL_pending(ssl_) > 0 || BIO_ctrl_pending(fromNet_) > 0)))
        return false;
    // A close (or anything else) from the server since the last answer.
    pollfd descriptor{fd_, POLLIN | POLLRDHUP, 0};
    return ::poll(&descriptor, 1, 0) == 0;
}

void HttpConnection::onEnded(int socketError, QString const& reason)
{
    if (phase_ == Phase::Waiting && headDone_ && untilClose_) {
        keepAlive_ = false;
        finish(); // the body ran to the end of the connection
        return;
    }
    socketError_ = socketError;
    if (!answered_)
        fail(HttpReply::Error::ConnectionFailed, reason);
    else
        fail(HttpReply::Error::MalformedReply, QStringLiteral("The connection ended within the answer."));
}

bool HttpConnection::parse()
{
    for (;;) {
        if (!headDone_) {
            const int headEnd = in_.indexOf("\r\n\r\n", read_);
            if (headEnd < 0) {
                if (in_.size() - read_ > maxHeadBytes)
                    fail(HttpReply::Error::MalformedReply, QStringLiteral("The answer's header is too long."));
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
                fail(HttpReply::Error::MalformedReply, QStringLiteral("The answer is too long."));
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
        fail(HttpReply::Error::MalformedReply, QStringLiteral("The answer is not HTTP."));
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
            fail(HttpReply::Error::MalformedReply, QStringLiteral("The answer's length is not usable."));
            return false;
        }
        remaining_ = contentLength;
    } else if (badLength) {
        fail(HttpReply::Error::MalformedReply, QStringLiteral("The answer's length is not usable."));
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
                fail(HttpReply::Error::MalformedReply, QStringLiteral("The answer's chunks are broken."));
                return false;
            }
            read_ += 2;
            inChunk_ = false;
            continue;
        }
        const int lineEnd = in_.indexOf("\r\n", read_);
        if (lineEnd < 0) {
            if (in_.size() - read_ > maxHeadBytes)
                fail(HttpReply::Error::MalformedReply, QStringLiteral("The answer's chunks are broken."));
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
            fail(HttpReply::Error::MalformedReply, QStringLiteral("The answer's chunks are broken."));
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
    // Bytes beyond the answer, a server that wants to close, or a request not written
    // whole: not used again.
    const bool reusable = keepAlive_ && sending_ == Sending::Sent && read_ == in_.size() && phase_ == Phase::Waiting && fd_ >= 0 &&
                          (!encrypted_ || (SSL_pending(ssl_) == 0 && BIO_ctrl_pending(fromNet_) == 0));
    in_.resize(0);
    read_ = 0;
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
