#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace vexo {
namespace common {

// The client side of a TLS session over memory: OpenSSL reads the bytes that arrived
// from the network (fromNetwork()) and leaves what it wants sent (outgoing()); the
// connection moves both over its socket. The OpenSSL context (the client certificate
// chain and key, the CAs to trust, the peer check) is made once from the configuration
// and serves every session the connection opens in turn.
class TlsSession
{
public:
    explicit TlsSession(QSslConfiguration configuration);
    ~TlsSession();

    TlsSession(TlsSession const&) = delete;
    TlsSession& operator=(TlsSession const&) = delete;

    // The OpenSSL reasons queued for this thread, oldest first; the queue is emptied.
    static QString errorText();

    // A new session to host (SNI unless it is an address), ready for its handshake;
    // false with a reason when the context or the session cannot be made.
    bool begin(QString const& host, QString* reason);
    // Drops the session (the context stays).
    void end();

    enum class Step { Done, WantRead, Failed };
    // One step of the handshake; what it wants sent waits in outgoing().
    Step handshake();
    // Whether the peer is accepted after the handshake: every certificate error (and the
    // host name check) must be of an ignorable kind, unless the configuration checks no
    // peer; refusal says why not.
    bool accepts(QString const& host, QList<QSslError> const& ignorable, QString* refusal) const;

    // Bytes of the request, encrypted into outgoing(); false when they cannot be.
    bool write(char const* data, int size);
    enum class Read { Data, WantMore, Closed, Failed };
    // Decrypts what arrived into into (at most size bytes); got: the bytes decrypted.
    Read read(char* into, int size, int* got);

    // Bytes the network brought.
    void fromNetwork(char const* data, int size);
    // What waits to be sent (size 0: nothing), valid until the session's next call;
    // dropOutgoing() once it is taken.
    long outgoing(char** data) const;
    void dropOutgoing();

    // Input OpenSSL still holds, decrypted or not (worth a read before the socket).
    bool holdsInput() const;
    // Unread bytes after an answer: the connection is not idle.
    bool holdsUnread() const;

private:
    QSslConfiguration configuration_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* fromNet_ = nullptr; // owned by ssl_
    BIO* toNet_ = nullptr;   // owned by ssl_
    QList<int> verifyErrors_; // QSslError::SslError of the handshake, in order
};

} // namespace common
} // namespace vexo
