/*
 * Builds HTTP/1.1 request bytes and reads the answer back out of a byte buffer that the connection
 * keeps filling. frameHead and finishFrame are static and build the request line, headers, length
 * and body. Reading is a per-answer state machine. start() resets it, the connection appends bytes
 * to buffer(), and each take() calls parse(). parse() reads the head in parseHead(), which picks
 * the framing (none, Content-Length, chunked or until close), then hands the body to takeBody()
 * directly or through parseChunks(). read_ marks how far the buffer is consumed, so each take()
 * resumes where the last one stopped.
 */
#include "host/net/web/HttpFraming.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace vexo {
namespace common {

namespace {

// A head or chunk-size line still unterminated after 64 KiB is malformed, and a body over 64 MiB
// is refused whether it is kept or skipped; readChunk only sets the buffer's starting capacity.
constexpr int maxHeadBytes = 64 * 1024;
constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;
constexpr int readChunk = 16 * 1024;

// Any of these three bytes would end or split a line on the wire, so names, values, the method and
// the target must contain none of them.
bool hasLineBreak(QByteArray const& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// The bytes from begin to end without the white space around them.
void trim(char const*& begin, char const*& end)
{
    // '\r' counts as white space because lines are cut at '\n' only, so a CRLF line's trailing CR
    // is dropped here.
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
        --end;
}

// Both the length and the case-insensitive bytes must match, so "content-length-x" is not taken
// for "content-length".
bool sameName(char const* begin, char const* end, char const* name)
{
    const int length = int(qstrlen(name));
    return end - begin == length && qstrnicmp(begin, name, uint(length)) == 0;
}

// Host is written by frameHead and Content-Length by finishFrame; a caller's copies, and any
// Transfer-Encoding, are dropped so the request is never framed twice.
bool isFramingHeader(QByteArray const& name)
{
    return name.compare("host", Qt::CaseInsensitive) == 0 || name.compare("content-length", Qt::CaseInsensitive) == 0 ||
           name.compare("transfer-encoding", Qt::CaseInsensitive) == 0;
}

} // namespace

HttpFraming::HttpFraming()
{
    // Kept between exchanges: an answer is read into the same buffer each time.
    in_.reserve(readChunk);
}

// Must run before each answer on a connection: it also empties the buffer, so bytes beyond the
// previous answer are lost (keepsConnection() reports whether there were any).
void HttpFraming::start(bool headRequest, bool readBody)
{
    headRequest_ = headRequest;
    readBody_ = readBody;
    in_.resize(0);
    read_ = 0;
    bodyBytes_ = 0;
    reply_ = HttpReply();
    error_.clear();
    failed_ = false;
    headDone_ = false;
    keepAlive_ = true;
    chunked_ = false;
    untilClose_ = false;
    remaining_ = 0;
    inChunk_ = false;
    inTrailer_ = false;
}

HttpFraming::Progress HttpFraming::take()
{
    // failed_ is checked first because parse() also returns false on a malformed answer.
    const bool answered = parse();
    return failed_ ? Progress::Malformed : answered ? Progress::Answered : Progress::More;
}

void HttpFraming::clear()
{
    in_.resize(0);
    read_ = 0;
}

void HttpFraming::malformed(QString const& text)
{
    failed_ = true;
    error_ = text;
}

QByteArray HttpFraming::frameHead(HttpRequest const& request, QString* error)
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
    // An IPv6 literal holds ':' and gets brackets, so the Host value stays parseable.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = scheme == "https" ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    if (hasLineBreak(target) || target.contains(' ') || hasLineBreak(host)) {
        *error = QStringLiteral("Invalid request URL.");
        return QByteArray();
    }

    // The head ends after the last header line with no blank line; finishFrame adds the length
    // line and the blank line.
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

void HttpFraming::finishFrame(QByteArray& wire, QByteArray const& method, QByteArray const& body)
{
    // POST and PUT always carry a length, so an empty POST sends "Content-Length: 0"; a 5-byte
    // body adds "Content-Length: 5\r\n\r\n" and then the body.
    if (!body.isEmpty() || method == "POST" || method == "PUT") {
        char length[32];
        const int digits = qsnprintf(length, sizeof length, "Content-Length: %d\r\n\r\n", body.size());
        wire.append(length, digits);
    } else {
        wire += "\r\n";
    }
    wire += body;
}

bool HttpFraming::parse()
{
    for (;;) {
        if (!headDone_) {
            // The search starts at read_, so an interim head already consumed is not found again.
            const int headEnd = in_.indexOf("\r\n\r\n", read_);
            if (headEnd < 0) {
                if (in_.size() - read_ > maxHeadBytes)
                    malformed(QStringLiteral("The answer's header is too long."));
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
        // This body has no length, so parse() never reports it answered; it ends when the
        // connection does, which the caller learns from endsWithConnection().
        if (untilClose_) {
            takeBody(available);
            if (bodyBytes_ > maxBodyBytes)
                malformed(QStringLiteral("The answer is too long."));
            return false;
        }
        // With Content-Length 10 and 4 bytes available, 4 are taken and 6 remain, so More is
        // returned; a length of 0 (HEAD, 204, 304) is answered at once.
        const qint64 take = std::min(available, remaining_);
        takeBody(take);
        remaining_ -= take;
        return remaining_ == 0;
    }
}

bool HttpFraming::parseHead(int headEnd)
{
    // Read in place: only the headers kept in the reply are copied.
    char const* const data = in_.constData();
    char const* const headStop = data + headEnd;
    char const* line = data + read_;
    // read_ moves past the blank line before the head is parsed, so even an interim head counts as
    // consumed.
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
    // For "HTTP/1.1 200 OK", the digits after the first space are read up to the next space,
    // giving status 200 with 3 digits; a fifth digit stops the loop, and any status outside
    // 100–999 is rejected.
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
        // No status means the bytes cannot be trusted as HTTP, so the answer fails rather than
        // guessing.
        malformed(QStringLiteral("The answer is not HTTP."));
        return false;
    }

    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 contentLength = -1;
    bool badLength = false;
    QByteArray transferEncoding;
    QByteArray connection;
    // statusStop was trimmed and may sit before the line's '\n', so the end of the status line is
    // found again before the header lines.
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
            // With readBody_ false, only Location is kept, since a skipped body still needs a
            // redirect target.
            if (readBody_ || sameName(nameBegin, nameStop, "location"))
                headers << qMakePair(QByteArray(nameBegin, int(nameStop - nameBegin)),
                                     QByteArray(valueBegin, valueLength));
            if (sameName(nameBegin, nameStop, "content-length")) {
                bool isNumber = false;
                const qint64 length = QByteArray::fromRawData(valueBegin, valueLength).toLongLong(&isNumber);
                // A Content-Length that is not a number, is negative, or is repeated with a
                // different value marks the length unusable; it is judged below unless the answer
                // is chunked or has no body.
                badLength = badLength || !isNumber || length < 0 || (contentLength >= 0 && length != contentLength);
                contentLength = length;
            } else if (sameName(nameBegin, nameStop, "transfer-encoding")) {
                transferEncoding +=
                    (transferEncoding.isEmpty() ? "" : ",") + QByteArray(valueBegin, valueLength).toLower();
            } else if (sameName(nameBegin, nameStop, "connection")) {
                // Each value gets a leading ',', so the substring tests below work across several
                // Connection headers.
                connection += ',' + QByteArray(valueBegin, valueLength).toLower();
            }
        }
        line = next;
    }
    // A 1xx other than 101 is interim: headDone_ stays false and parse() goes on to the next head.
    if (status < 200 && status != 101)
        return true; // interim: skipped, the next head is read

    headDone_ = true;
    reply_.status = status;
    reply_.headers = std::move(headers);
    // HTTP/1.0 keeps the connection only when "keep-alive" is named; 1.1 keeps it unless "close"
    // is named.
    keepAlive_ = http10 ? connection.contains("keep-alive") : !connection.contains("close");
    // These answers have no body whatever their headers say, and after 101 the connection speaks
    // another protocol, so it is never kept.
    if (headRequest_ || status == 204 || status == 304 || status == 101) {
        remaining_ = 0;
        keepAlive_ = keepAlive_ && status != 101;
    } else if (!transferEncoding.isEmpty()) {
        const QList<QByteArray> codings = transferEncoding.split(',');
        // Only a final "chunked" coding frames the body; "gzip, chunked" is chunked, while
        // "chunked, gzip" runs until close.
        chunked_ = codings.last().trimmed() == "chunked";
        if (!chunked_) {
            untilClose_ = true;
            keepAlive_ = false;
        }
    } else if (contentLength >= 0) {
        if (badLength || contentLength > maxBodyBytes) {
            malformed(QStringLiteral("The answer's length is not usable."));
            return false;
        }
        remaining_ = contentLength;
    } else if (badLength) {
        malformed(QStringLiteral("The answer's length is not usable."));
        return false;
    } else {
        untilClose_ = true;
        keepAlive_ = false;
    }
    return true;
}

void HttpFraming::takeBody(qint64 length)
{
    if (length <= 0)
        return;
    if (readBody_)
        reply_.body.append(in_.constData() + read_, int(length));
    // bodyBytes_ counts skipped bytes too, so the size limits hold even when nothing is kept.
    bodyBytes_ += length;
    read_ += int(length);
    if (read_ == in_.size() && !readBody_) {
        // All of it consumed: the buffer starts over rather than grow with a long body.
        in_.resize(0);
        read_ = 0;
    }
}

bool HttpFraming::parseChunks()
{
    for (;;) {
        if (inChunk_) {
            const qint64 take = std::min(qint64(in_.size() - read_), remaining_);
            takeBody(take);
            remaining_ -= take;
            if (remaining_ > 0)
                return false;
            // Each chunk's data must be followed by CRLF; with fewer than 2 bytes buffered, More
            // is returned and the check is retried.
            if (in_.size() - read_ < 2)
                return false;
            if (in_.at(read_) != '\r' || in_.at(read_ + 1) != '\n') {
                malformed(QStringLiteral("The answer's chunks are broken."));
                return false;
            }
            read_ += 2;
            inChunk_ = false;
            continue;
        }
        const int lineEnd = in_.indexOf("\r\n", read_);
        if (lineEnd < 0) {
            if (in_.size() - read_ > maxHeadBytes)
                malformed(QStringLiteral("The answer's chunks are broken."));
            return false;
        }
        // read_ moves past the CRLF before the line is judged, so each size or trailer line is
        // consumed exactly once.
        const QByteArray line = in_.mid(read_, lineEnd - read_);
        read_ = lineEnd + 2;
        // After the zero-size chunk, trailer lines are skipped until an empty line ends the
        // answer.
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
        // The size is hexadecimal and any ";extension" is cut off, so "1a;x=y" gives 26.
        const qint64 length = size.trimmed().toLongLong(&isNumber, 16);
        // The limit is checked before the chunk is read, using the body size so far plus this
        // chunk.
        if (!isNumber || length < 0 || bodyBytes_ + length > maxBodyBytes) {
            malformed(QStringLiteral("The answer's chunks are broken."));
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

} // namespace common
} // namespace vexo
