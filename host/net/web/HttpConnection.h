#pragma once

#include "host/net/web/HttpReply.h"
#include "host/net/web/HttpRequest.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

#include <functional>

class QSslSocket;

namespace vexo {
namespace common {

// One persistent HTTP/1.1 connection (TLS or plain) to one server, carrying one
// request at a time. It is used only from the thread it belongs to (moveToThread()
// hands it on between exchanges). The connection is driven by its socket's signals:
// either from that thread's event loop, or, in a thread that blocks until the answer,
// from waitForProgress(), which waits on the socket itself and emits them there.
//
// exchange() opens the connection when it is not open yet (TLS handshake with the
// configuration given at construction; refused unless every certificate error is of
// an ignorable kind), writes the framed request in one write with Nagle's algorithm
// off, and reads the answer framed by Content-Length, chunked or by the end of the
// connection. The request is never sent twice: when the connection ends before the
// answer, the exchange fails.
class HttpConnection : public QObject
{
public:
    // Called once per exchange. reusable: the connection is open and idle again.
    using Done = std::function<void(HttpConnection*, HttpReply, bool reusable)>;

    HttpConnection(QString host, quint16 port, bool encrypted, QSslConfiguration tls, QList<QSslError> ignorable,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

    HttpConnection(HttpConnection const&) = delete;
    HttpConnection& operator=(HttpConnection const&) = delete;

    // The request's bytes on the wire: request line, Host, the request's headers,
    // Content-Length, the body. Empty with a reason when it cannot be sent (bad URL,
    // a header with a line break).
    static QByteArray frame(HttpRequest const& request, QString* error);

    // Sends one framed request and reads its answer; done runs once, in this thread.
    // headRequest: the answer has no body whatever its headers say. readBody false: the
    // body is skipped (counted, not kept).
    void exchange(QByteArray request, bool headRequest, bool readBody, Done done);

    // Blocks this thread until the running exchange moves on (connected, encrypted,
    // bytes of the answer, the end of the connection) or msecs pass.
    void waitForProgress(int msecs);

    // How long the connection has been idle since its last answer.
    qint64 idleMs() const;

    // Open, idle and usable for the next request: the server has neither closed the
    // connection nor sent anything since the last answer.
    bool isReusable() const;

    // The running exchange is still opening the connection (TCP and TLS handshake).
    bool isOpening() const { return phase_ == Phase::Opening; }

    // Ends the connection at once; a running exchange ends without calling its Done.
    void abort();

    // Called when the server closes the connection while it is idle.
    void setOnIdleClosed(std::function<void(HttpConnection*)> onClosed) { onIdleClosed_ = std::move(onClosed); }

private:
    enum class Phase { Unopened, Opening, Waiting, Idle, Closed };

    void send();
    void readAvailable();
    void onReadyRead();
    void onEnded(QString const& reason);
    bool parse(); // false: more bytes are needed
    bool parseHead(int headEnd);
    void takeBody(qint64 length);
    bool parseChunks();
    void finish();
    void fail(HttpReply::Error error, QString const& text);

    QSslSocket* socket_;
    QString host_;
    quint16 port_;
    bool encrypted_;
    QList<QSslError> ignorable_;
    Phase phase_ = Phase::Unopened;
    std::function<void(HttpConnection*)> onIdleClosed_;

    // The running exchange.
    QByteArray request_;
    bool headRequest_ = false;
    bool readBody_ = true;
    Done done_;
    QList<QSslError> refused_;
    int socketError_ = -1;
    bool firstExchange_ = false; // the running exchange opened the connection
    bool tcpConnected_ = false; // the TCP connection stood (the TLS handshake may still fail)
    QByteArray in_;
    int read_ = 0; // bytes of in_ already consumed
    bool answered_ = false; // any byte of an answer arrived
    HttpReply reply_;
    bool headDone_ = false;
    bool keepAlive_ = true;
    bool chunked_ = false;
    bool untilClose_ = false;
    qint64 bodyBytes_ = 0; // of the answer's body, read or skipped
    qint64 remaining_ = 0; // of the body (Content-Length) or of the current chunk
    bool inChunk_ = false;
    bool inTrailer_ = false;
    QElapsedTimer idleSince_;
};

} // namespace common
} // namespace vexo
