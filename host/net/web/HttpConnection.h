#pragma once

#include "host/net/web/ConnectionSocket.h"
#include "host/net/web/HttpFraming.h"
#include "host/net/web/HttpReply.h"
#include "host/net/web/TlsSession.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

namespace vexo {
namespace common {

// One persistent HTTP/1.1 connection (TLS or plain) to one server, carrying one
// request at a time. It belongs to no thread: whoever holds it runs an exchange to its
// end in the calling thread (the connection pool hands it to one caller at a time).
//
// The connection is a non-blocking socket that the exchange drives itself
// (ConnectionSocket, which also waits on it in the calling thread); TLS is OpenSSL
// working on that socket's bytes (TlsSession); requests are framed and answers read
// by HttpFraming.
//
// exchange() opens the connection when it is not open yet (TCP, then the TLS
// handshake with the configuration given at construction: the client certificate
// chain and key, the CAs to trust (none given: the system's), the peer check;
// refused unless every certificate error is of an ignorable kind), writes the framed
// request with Nagle's algorithm off (a small one in one write, a large one in pieces,
// TLS-encrypted a piece at a time), and reads the answer framed by Content-Length,
// chunked or by the end of the connection. An answer the server gives while the
// request is still being written (a refusal of a large body) ends the writing and is
// read as the answer, also when the server closes or resets the connection after it;
// such a connection is not used again. The request is never sent twice: when the
// connection ends before the answer, the exchange fails.
class HttpConnection
{
public:
    HttpConnection(QString host, quint16 port, bool encrypted, QSslConfiguration tls, QList<QSslError> ignorable);
    ~HttpConnection();

    HttpConnection(HttpConnection const&) = delete;
    HttpConnection& operator=(HttpConnection const&) = delete;

    // Sends one request framed by HttpFraming and reads its answer in the calling
    // thread, within timeoutMs in all; opening a new connection gives up after connectMs
    // (when shorter). headRequest: the answer has no body whatever its headers say.
    // readBody false: the body is skipped (counted, not kept). reusable: the connection
    // is open and idle again.
    HttpReply exchange(QByteArray const& request, bool headRequest, bool readBody, int timeoutMs, int connectMs,
                       bool* reusable);

    // How long the connection has been idle since its last answer.
    qint64 idleMs() const;

    // Open, idle and usable for the next request: the server has neither closed the
    // connection nor sent anything since the last answer.
    bool isReusable() const;

private:
    enum class Phase { Unopened, Opening, Waiting, Idle, Closed };
    // The running exchange's request: going out, all written, or cut short by an answer.
    enum class Sending { Sending, Sent, Cut };

    // Each step returns false after it has ended the exchange with a failure (fail()).
    bool open();
    bool handshake();
    bool checkPeer();
    // What a socket step came to: true when done, otherwise the exchange has ended.
    bool settled(ConnectionSocket::Result result);
    // Writes the framed request; false when the exchange ended meanwhile (with an answer
    // the server gave early, or a failure).
    bool sendRequest(QByteArray const& request);
    // Writes the bytes; false when the exchange ended meanwhile. While a request is
    // being written, an answer the server starts ends the writing early (Sending::Cut).
    bool sendAll(char const* data, qint64 size, qint64 deadline);
    bool flushTls(qint64 deadline);
    // Reads, without waiting, what the server sent while the request is being written:
    // into the answer, and the end of the connection (the exchange ends with it).
    void readWhileSending();
    // Reads what the socket has (into the TLS layer, or the answer's buffer).
    bool receive(qint64 deadline);
    void readAnswer(qint64 deadline);
    // Reads what the TLS layer holds into the answer; true when the exchange has ended
    // (answered, or failed on what arrived). flush: a TLS message of its own that wants
    // an answer is sent at once.
    bool readTls(bool flush, qint64 deadline);
    // Reads the answer's bytes just added to the buffer; true when the exchange has
    // ended (answered, or failed on what arrived).
    bool took();
    // A wait that ran out of time: the connect limit or the request's limit.
    void timedOut(bool duringOpen);
    void onEnded(int socketError, QString const& reason);
    void finish();
    void fail(HttpReply::Error error, QString const& text);
    void close();

    QString host_;
    quint16 port_;
    bool encrypted_;
    QList<QSslError> ignorable_;
    Phase phase_ = Phase::Unopened;
    QElapsedTimer clock_; // of the running exchange
    ConnectionSocket socket_{clock_};
    TlsSession tls_;
    HttpFraming framing_;

    // The running exchange.
    int timeoutMs_ = 0;
    int connectMs_ = 0;
    bool ended_ = false; // the exchange has its reply
    int socketError_ = -1;
    bool firstExchange_ = false; // the running exchange opened the connection
    bool tcpConnected_ = false; // the TCP connection stood (the TLS handshake may still fail)
    bool answered_ = false; // any byte of an answer arrived
    Sending sending_ = Sending::Sent;
    qint64 sentBytes_ = 0; // of the running exchange's request, on the wire
    HttpReply reply_;
    bool reusable_ = false;
    QElapsedTimer idleSince_;
};

} // namespace common
} // namespace vexo
