#pragma once

#include "host/net/web/HttpReply.h"
#include "host/net/web/HttpRequest.h"

#include <QByteArray>
#include <QString>

namespace vexo {
namespace common {

// HTTP/1.1 framing for the client: a request's bytes on the wire, and an answer read
// from the bytes that arrive for it, framed by Content-Length, chunked or by the end of
// the connection. Interim answers (1xx) are skipped. Knows nothing of sockets or TLS:
// the connection appends what arrives to buffer() and asks take() what it makes.
class HttpFraming
{
public:
    // The request's bytes on the wire, in two steps. frameHead: the request line, Host
    // and the request's headers (the same for every request to one URL with one method
    // and the same headers); empty with a reason when it cannot be sent (bad URL, a
    // header with a line break). finishFrame: Content-Length and the body.
    static QByteArray frameHead(HttpRequest const& request, QString* error);
    static void finishFrame(QByteArray& wire, QByteArray const& method, QByteArray const& body);

    enum class Progress { More, Answered, Malformed };

    HttpFraming();

    // Starts reading a new answer. headRequest: the answer has no body whatever its
    // headers say. readBody false: the body is skipped (counted, not kept).
    void start(bool headRequest, bool readBody);
    // Where the answer's bytes go; take() reads what was appended since it last ran.
    QByteArray& buffer() { return in_; }
    // More: more bytes are needed. Answered: reply() holds the answer. Malformed:
    // error() says what is wrong with it.
    Progress take();
    // The head of the final answer has arrived.
    bool hasHead() const { return headDone_; }
    // The answer's body runs to the end of the connection.
    bool endsWithConnection() const { return headDone_ && untilClose_; }
    // The answer lets the connection serve another request, and nothing beyond it arrived.
    bool keepsConnection() const { return keepAlive_ && read_ == in_.size(); }
    // Forgets what the buffer holds (keeps its capacity).
    void clear();
    HttpReply takeReply() { return std::move(reply_); }
    QString const& error() const { return error_; }

private:
    bool parse(); // false: more bytes are needed, or the answer is malformed
    bool parseHead(int headEnd);
    void takeBody(qint64 length);
    bool parseChunks();
    void malformed(QString const& text);

    bool headRequest_ = false;
    bool readBody_ = true;
    QByteArray in_;
    int read_ = 0; // bytes of in_ already consumed
    HttpReply reply_;
    QString error_;
    bool failed_ = false;
    bool headDone_ = false;
    bool keepAlive_ = true;
    bool chunked_ = false;
    bool untilClose_ = false;
    qint64 bodyBytes_ = 0; // of the answer's body, read or skipped
    qint64 remaining_ = 0; // of the body (Content-Length) or of the current chunk
    bool inChunk_ = false;
    bool inTrailer_ = false;
};

} // namespace common
} // namespace vexo
