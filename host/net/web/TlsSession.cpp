/*
 * Runs an OpenSSL client TLS session over two memory BIOs, so the socket code moves the bytes
 * itself. fromNetwork() feeds received bytes in; handshake(), write() and read() drive OpenSSL;
 * outgoing() and dropOutgoing() hand over what it produced. The context is built once per session
 * object from the QSslConfiguration. Certificate errors are collected during the handshake, and
 * accepts() judges them against the ignorable kinds. Each call clears the thread's error queue
 * first, so SSL_get_error sees only its own result.
 */
#include "host/net/web/TlsSession.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace vexo {
namespace common {

namespace {

// The reasons OpenSSL queued for this thread, oldest first; the queue is emptied.
QString queuedErrors()
{
    QString text;
    // ERR_get_error removes each code as it is read and returns 0 once the queue is empty.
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
    // SSL_get_error consults this queue, so a stale entry could turn a plain "want read" into a
    // failure.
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
// the errors refuse the server is decided when it has ended (TlsSession::accepts).
int verifyPeerCertificate(int ok, X509_STORE_CTX* store)
{
    if (!ok) {
        // The session's error list reaches the callback through app data, which begin() sets.
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        if (auto* errors = ssl ? static_cast<QList<int>*>(SSL_get_app_data(ssl)) : nullptr)
            errors->append(int(sslErrorOf(X509_STORE_CTX_get_error(store))));
    }
    // Returning 1 keeps the handshake going whatever failed, so the errors are judged only in
    // accepts().
    return 1;
}

X509* toX509(QSslCertificate const& certificate)
{
    const QByteArray der = certificate.toDer();
    auto const* data = reinterpret_cast<unsigned char const*>(der.constData());
    // The certificate is converted through DER; an empty encoding gives null, which callers treat
    // as unusable.
    return der.isEmpty() ? nullptr : d2i_X509(nullptr, &data, der.size());
}

// An OpenSSL client context with the configuration's certificate chain and key, the
// CAs it trusts (none given: the system's) and the peer check. Null when the key or a
// certificate cannot be used; reason says why.
SSL_CTX* makeContext(QSslConfiguration const& tls, QString* reason)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        *reason = queuedErrors();
        return nullptr;
    }
    bool usable = true;
    QList<QSslCertificate> chain = tls.localCertificateChain();
    if (chain.isEmpty() && !tls.localCertificate().isNull())
        chain << tls.localCertificate();
    // The first certificate is the leaf; the rest are sent as its chain. When
    // localCertificateChain() is empty, the single local certificate is used alone.
    for (int i = 0; usable && i < chain.size(); ++i) {
        X509* certificate = toX509(chain[i]);
        usable = certificate != nullptr;
        if (usable && i == 0) {
            // SSL_CTX_use_certificate takes its own reference, so this copy is always freed.
            usable = SSL_CTX_use_certificate(context, certificate) == 1;
            X509_free(certificate);
        } else if (usable) {
            // add0 takes ownership only on success, so the certificate is freed here only on
            // failure.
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
        // With no CAs configured, OpenSSL's default trust locations are used.
        SSL_CTX_set_default_verify_paths(context);
    } else {
        X509_STORE* store = SSL_CTX_get_cert_store(context);
        for (auto const& authority : authorities) {
            if (X509* certificate = toX509(authority)) {
                // The store keeps its own reference, so the local copy is freed.
                X509_STORE_add_cert(store, certificate);
                X509_free(certificate);
            }
        }
    }
    // The queued errors are read only here, after the CA set-up, so they join the reason.
    if (!usable) {
        *reason = QStringLiteral("The client certificate or its key cannot be used: ") + queuedErrors();
        SSL_CTX_free(context);
        return nullptr;
    }
    const QSslSocket::PeerVerifyMode mode = tls.peerVerifyMode();
    const bool verify = mode == QSslSocket::VerifyPeer || mode == QSslSocket::AutoVerifyPeer;
    // The callback is installed only when the peer is verified; in other modes no errors are
    // collected and accepts() returns true.
    SSL_CTX_set_verify(context, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, verify ? verifyPeerCertificate : nullptr);
    // This lets a write that could not finish be retried with the same data from a different
    // buffer address.
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return context;
}

bool isIpAddress(QString const& host)
{
    return !QHostAddress(host).isNull();
}

} // namespace

TlsSession::TlsSession(QSslConfiguration configuration) : configuration_(std::move(configuration)) {}

TlsSession::~TlsSession()
{
    end();
    if (context_)
        SSL_CTX_free(context_);
}

QString TlsSession::errorText()
{
    return queuedErrors();
}

bool TlsSession::begin(QString const& host, QString* reason)
{
    // The context is built on the first begin() and reused by every later session of this object.
    if (!context_)
        context_ = makeContext(configuration_, reason);
    ssl_ = context_ ? SSL_new(context_) : nullptr;
    if (!ssl_) {
        if (reason->isEmpty())
            *reason = queuedErrors();
        return false;
    }
    // SSL_set_bio hands both BIOs to ssl_, which is why end() frees only ssl_ and merely forgets
    // the BIO pointers.
    fromNet_ = BIO_new(BIO_s_mem());
    toNet_ = BIO_new(BIO_s_mem());
    // Without this, an empty input BIO would look like the end of the stream, and SSL_read would
    // report a closed connection instead of asking for more bytes.
    BIO_set_mem_eof_return(fromNet_, -1); // empty: wait for more, not the end
    SSL_set_bio(ssl_, fromNet_, toNet_);
    SSL_set_app_data(ssl_, &verifyErrors_);
    verifyErrors_.clear();
    // Server name indication carries host names only, so an IP address is not sent.
    if (!isIpAddress(host))
        SSL_set_tlsext_host_name(ssl_, host.toUtf8().constData());
    SSL_set_connect_state(ssl_);
    return true;
}

void TlsSession::end()
{
    // end() can run more than once (the destructor calls it again), since it nulls every pointer.
    if (ssl_)
        SSL_free(ssl_); // and its two memory BIOs
    ssl_ = nullptr;
    fromNet_ = nullptr;
    toNet_ = nullptr;
}

TlsSession::Step TlsSession::handshake()
{
    clearTlsErrors();
    const int result = SSL_do_handshake(ssl_);
    if (result == 1)
        return Step::Done;
    // Only WANT_READ is a step to wait on: the caller sends outgoing() bytes, feeds the answer to
    // fromNetwork() and calls again. Anything else fails the handshake.
    return SSL_get_error(ssl_, result) == SSL_ERROR_WANT_READ ? Step::WantRead : Step::Failed;
}

bool TlsSession::accepts(QString const& host, QList<QSslError> const& ignorable, QString* refusal) const
{
    const QSslSocket::PeerVerifyMode mode = configuration_.peerVerifyMode();
    if (mode != QSslSocket::VerifyPeer && mode != QSslSocket::AutoVerifyPeer)
        return true;
    // A copy, so the checks added below do not change what the handshake recorded.
    QList<int> errors = verifyErrors_;
    X509* peer = SSL_get1_peer_certificate(ssl_);
    if (!peer) {
        errors << int(QSslError::NoPeerCertificate);
    } else {
        const QByteArray name = host.toUtf8();
        // An IP address is first checked against the certificate's IP entries, then, like a name,
        // against its host names.
        const bool matches = (isIpAddress(host) && X509_check_ip_asc(peer, name.constData(), 0) == 1) ||
                             X509_check_host(peer, name.constData(), size_t(name.size()), 0, nullptr) == 1;
        if (!matches)
            errors << int(QSslError::HostNameMismatch);
        X509_free(peer);
    }
    // Refused unless every error is of an ignorable kind.
    for (int error : errors) {
        // Errors match by kind only; for example, an ignorable SelfSignedCertificate error allows
        // any self-signed peer, whatever certificate it was built for.
        bool allowed = false;
        for (auto const& kind : ignorable)
            allowed = allowed || int(kind.error()) == error;
        // The refusal names the first error that is not allowed.
        if (!allowed) {
            *refusal = QSslError(QSslError::SslError(error)).errorString();
            return false;
        }
    }
    return true;
}

bool TlsSession::write(char const* data, int size)
{
    clearTlsErrors();
    // A short write counts as failure; the encrypted bytes wait in the output BIO for outgoing().
    return SSL_write(ssl_, data, size) == size;
}

TlsSession::Read TlsSession::read(char* into, int size, int* got)
{
    clearTlsErrors();
    // got is 0 unless bytes were read; Closed means the server sent its TLS close notice.
    const int result = SSL_read(ssl_, into, size);
    *got = std::max(result, 0);
    if (result > 0)
        return Read::Data;
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        return Read::WantMore;
    case SSL_ERROR_ZERO_RETURN:
        return Read::Closed;
    default:
        return Read::Failed;
    }
}

void TlsSession::fromNetwork(char const* data, int size)
{
    BIO_write(fromNet_, data, size);
}

long TlsSession::outgoing(char** data) const
{
    // Returns the number of pending bytes and points data at them; they stay in the BIO until
    // dropOutgoing() empties it.
    return BIO_get_mem_data(toNet_, data);
}

// Drops every pending byte, sent or not.
void TlsSession::dropOutgoing()
{
    (void)BIO_reset(toNet_);
}

bool TlsSession::holdsInput() const
{
    // True when any received bytes are still unprocessed: encrypted bytes not yet fed to TLS, or
    // records TLS has buffered.
    return SSL_has_pending(ssl_) || BIO_ctrl_pending(fromNet_) > 0;
}

bool TlsSession::holdsUnread() const
{
    // Unlike holdsInput(), this counts only decrypted bytes ready to read, plus the encrypted
    // bytes not yet taken from the input BIO.
    return SSL_pending(ssl_) > 0 || BIO_ctrl_pending(fromNet_) > 0;
}

} // namespace common
} // namespace vexo
