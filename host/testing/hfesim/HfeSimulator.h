#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace vantor {
namespace hfesim {

// One request as the simulator received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString clientCertificateSubject; // the common name of the client's certificate

    QByteArray header(QByteArray const& name) const;
};

// An HFE on loopback: an ordinary HTTPS server (its own thread) that demands a client
// certificate of the given CA, records every request and answers as told. It keeps
// connections open between requests (HTTP/1.1 keep-alive) until the client closes
// them, asks for "Connection: close", or they stay idle past the idle time-out.
// Thread-safe; usable as a test fixture and by the hfesim program.
class HfeSimulator
{
public:
    enum class Mode {
        Ok,    // 200 with "{}"
        Error, // the error status (500 unless set; a 3xx comes with a Location)
        Hang,  // never answers
        Drop,  // closes the connection without an answer
        Raw,   // the next reply of setRawReplies(), byte for byte (malformed ones too)
    };

    // A reply given as it goes on the wire, and what becomes of the connection then.
    struct RawReply {
        enum class Then {
            KeepOpen, // reads the next request
            Close,    // closes (TLS close_notify, then the end of the TCP connection)
            Abort,    // ends the TCP connection at once (no TLS close_notify)
            Silence,  // keeps the connection open and reads nothing more from it
        };
        QByteArray bytes;
        Then then = Then::KeepOpen;
    };

    struct Options {
        quint16 port = 0; // 0: any free port
        QString certificatePath;
        QString keyPath;
        QString caPath;   // the CA whose client certificates are accepted
        bool requireClientCertificate = true;
        bool plainHttp = false; // no TLS at all (diagnostics only)
        Mode mode = Mode::Ok;
        int errorStatus = 500;
        bool chunkedReplies = false; // answers in chunked transfer coding
        int idleTimeoutMs = 0;       // closes connections idle this long; 0: never
    };

    explicit HfeSimulator(Options options);
    ~HfeSimulator();
    HfeSimulator(HfeSimulator const&) = delete;
    HfeSimulator& operator=(HfeSimulator const&) = delete;

    // Listens on 127.0.0.1; false with a reason when a file cannot be read or holds no
    // certificate or key, when the key is not the certificate's, or the port fails.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;

    quint16 port() const;
    QString baseUrl() const; // "https://127.0.0.1:<port>"

    void setMode(Mode mode);
    Mode mode() const;
    static bool parseMode(QString const& text, Mode* mode);

    void setErrorStatus(int status);
    void setChunkedReplies(bool chunked);
    // The replies of Mode::Raw, given in turn to the requests (from the first again after
    // the last); setting them starts at the first.
    void setRawReplies(QList<RawReply> replies);

    // Closes every connection that is not in the middle of a request, as a server
    // does when its keep-alive time runs out; returns how many it closed.
    int closeIdleConnections();
    // Connections accepted since the start (or the last clearRequests()).
    int connectionCount() const;
    // Connections the simulator has not closed yet, nor seen closed.
    int openConnections() const;

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    void clearRequests(); // also the connection and refusal counts
    // Waits (processing nothing of the caller's) until at least count requests arrived.
    bool waitForRequests(int count, int timeoutMs) const;
    // Connections that ended in the TLS handshake (no or wrong client certificate).
    int refusedConnections() const;

    // Called in the simulator's thread for every request (the program prints them).
    void setObserver(std::function<void(RecordedRequest const&)> observer);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace hfesim
} // namespace vantor
