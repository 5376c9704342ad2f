/*
 * Posts HTTP/1.1 requests over one blocking TLS connection to a loopback port. The constructor
 * prepares the SSL context that every connection is made from. post opens the socket and runs the
 * handshake on demand, writes each request in one call, and reads until the head and its
 * Content-Length body are buffered. in_ carries bytes beyond one answer over to the next post. Any
 * failed write or read closes the connection, so the next post reconnects.
 */
#include "bench/backend/LeanHttpsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

LeanHttpsClient::LeanHttpsClient(quint16 port, QString const& certificate, QString const& key, QString const& serverCa)
    : port_(port), context_(SSL_CTX_new(TLS_client_method()))
{
    SSL_CTX_use_certificate_file(context_, certificate.toLocal8Bit().constData(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context_, key.toLocal8Bit().constData(), SSL_FILETYPE_PEM);
    SSL_CTX_load_verify_locations(context_, serverCa.toLocal8Bit().constData(), nullptr);
    // With SSL_VERIFY_PEER, SSL_connect in open fails when the server's certificate does not chain
    // to serverCa.
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
}

LeanHttpsClient::~LeanHttpsClient()
{
    // The SSL object and the socket are released before the context they were made from is freed.
    close();
    SSL_CTX_free(context_);
}

bool LeanHttpsClient::open()
{
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    int one = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, socket_);
    if (SSL_connect(ssl_) != 1) {
        close();
        return false;
    }
    // Bytes left over from an earlier connection belong to no answer on this one.
    in_.clear();
    return true;
}

void LeanHttpsClient::close()
{
    if (ssl_)
        SSL_free(ssl_);
    ssl_ = nullptr;
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

bool LeanHttpsClient::post(QByteArray const& path, QByteArray const& body)
{
    // ssl_ is null before the first post and after any failure, so this is where the connection is
    // made or remade.
    if (!ssl_ && !open())
        return false;
    QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) +
                         "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\n\r\n" + body;
    if (SSL_write(ssl_, request.constData(), request.size()) != request.size()) {
        close();
        return false;
    }
    char chunk[4096];
    int headEnd = -1;
    qint64 length = -1;
    for (;;) {
        if (headEnd < 0) {
            headEnd = in_.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                // The search runs on a lowered copy, so any capitalisation of the header matches;
                // the match is used only inside the head. For example, with "Content-Length:
                // 2\r\n" at 40, mid starts at 55, after the 15 characters of "content-length:",
                // and yields " 2", which trims to 2. Without the header, length is 0.
                const int at = in_.toLower().indexOf("content-length:");
                length = at >= 0 && at < headEnd ? in_.mid(at + 15, in_.indexOf("\r\n", at) - at - 15).trimmed().toLongLong()
                                                 : 0;
            }
        }
        // With headEnd 100 and length 2, the answer is complete once 106 bytes are buffered: the
        // head, the blank line and the body.
        if (headEnd >= 0 && in_.size() >= headEnd + 4 + length)
            break;
        const int got = SSL_read(ssl_, chunk, sizeof chunk);
        if (got <= 0) {
            close();
            return false;
        }
        in_.append(chunk, got);
    }
    const bool ok = in_.startsWith("HTTP/1.1 2");
    // Only this answer is dropped; any further bytes stay in in_ for the next post.
    in_.remove(0, headEnd + 4 + int(length));
    return ok;
}
