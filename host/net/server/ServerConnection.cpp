/*
 * Holds one accepted connection for both sides of the server. The event loop makes non-blocking
 * calls here: TLS handshake steps, receive or discard into local blocks, and flush of the output
 * string. A request thread sees the same object through the library's Stream, where read() takes
 * from the buffered request and write() only appends to the output. beginRequest resets the
 * per-request state before a thread serves it, and dropRestOfRequest works out what body remains
 * afterwards. Any socket or TLS error clears clean_, which decides whether sendCloseAlert and the
 * destructor send a TLS closing alert.
 */
#include "host/net/server/ServerConnection.h"

#include "host/net/server/PeerKey.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantor {
namespace server {

namespace {

// Per thread: current() returns only what setCurrent stored on the same thread.
thread_local ServerConnection* currentConnection = nullptr;

// For a family other than IPv4 or IPv6, ip becomes empty (the text starts zeroed) and port keeps
// its value.
void addressOf(sockaddr_storage const& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        auto const* v4 = reinterpret_cast<sockaddr_in const*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto const* v6 = reinterpret_cast<sockaddr_in6 const*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// write() compares the library's output against this exact text, so both must stay identical.
const char* const continueLine = "HTTP/1.1 100 Continue\r\n\r\n";

// Any status not listed still gets its number on the status line, with "Error" as its reason.
const char* reasonOf(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

} // namespace

ServerConnection::ServerConnection(int socket, SSL* ssl) : socket_(socket), ssl_(ssl)
{
    const int flags = fcntl(socket_, F_GETFL, 0);
    if (flags >= 0)
        fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, remoteIp_, remotePort_);
    peer_ = PeerKey::of(remoteIp_);
    // getpeername overwrote length with the peer's address size, so it is reset before the second
    // call.
    length = sizeof address;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, localIp_, localPort_);
    if (ssl_) {
        // Partial writes let flush() advance outStart_ by what SSL_write took. The moving-buffer
        // mode is needed because appends may reallocate output_ between a WantWrite and its retry.
        SSL_set_fd(ssl_, socket_);
        // An idle connection keeps no read or write buffer of the TLS session.
        SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                               SSL_MODE_RELEASE_BUFFERS);
    }
}

ServerConnection::~ServerConnection()
{
    if (ssl_) {
        // A closing alert only when the connection ended in order; never waits.
        if (clean_ && !alertSent_)
            SSL_shutdown(ssl_);
        // Emptying this thread's OpenSSL error queue keeps this connection's errors out of the
        // next TLS call made on the same thread.
        SSL_free(ssl_);
        ERR_clear_error();
    }
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
}

ServerConnection* ServerConnection::current()
{
    return currentConnection;
}

void ServerConnection::setCurrent(ServerConnection* connection)
{
    currentConnection = connection;
}

ServerConnection::Io ServerConnection::handshake()
{
    if (!ssl_)
        return Io::Done;
    // A stale queued error would make SSL_get_error in tlsOutcome misread this call's result.
    ERR_clear_error();
    const int result = SSL_accept(ssl_);
    return result == 1 ? Io::Done : tlsOutcome(result);
}

// Runs straight after the failed call on the same thread. A peer's close_notify gives Closed and
// keeps clean_; any other error marks the connection unclean, so no alert is sent.
ServerConnection::Io ServerConnection::tlsOutcome(int result)
{
    const int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ)
        return Io::WantRead;
    if (error == SSL_ERROR_WANT_WRITE)
        return Io::WantWrite;
    if (error == SSL_ERROR_ZERO_RETURN)
        return Io::Closed;
    clean_ = false;
    ERR_clear_error();
    return Io::Broken;
}

ServerConnection::Io ServerConnection::readSome(char* ptr, std::size_t size, std::size_t* got)
{
    *got = 0;
    if (ssl_) {
        ERR_clear_error();
        // SSL_read takes an int, so a request for 3 GiB reads at most 1 GiB.
        const int result = SSL_read(ssl_, ptr, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        if (result > 0) {
            *got = static_cast<std::size_t>(result);
            return Io::Done;
        }
        return tlsOutcome(result);
    }
    for (;;) {
        const ssize_t result = ::recv(socket_, ptr, size, 0);
        if (result > 0) {
            *got = static_cast<std::size_t>(result);
            // Counts plain bytes only; for TLS, arrivedBytes uses the read BIO's counter instead.
            wireRead_ += *got;
            return Io::Done;
        }
        if (result == 0)
            return Io::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::WantRead;
        clean_ = false;
        return Io::Broken;
    }
}

ServerConnection::Io ServerConnection::receive(std::size_t maxBytes, std::size_t* got)
{
    *got = 0;
    if (maxBytes == 0)
        return Io::Done;
    // Read beside the buffer, so that it grows only by what arrived: a peer sending a
    // byte at a time holds a few bytes of memory, not a read's worth.
    char piece[InputBuffer::blockBytes];
    // Reads at most one block per call; on Closed or Broken *got is 0, so nothing is appended.
    const Io io = readSome(piece, std::min(maxBytes, sizeof piece), got);
    input_.append(piece, *got);
    return io;
}

ServerConnection::Io ServerConnection::discard(std::size_t maxBytes, std::size_t* got)
{
    char sink[InputBuffer::blockBytes];
    return readSome(sink, std::min(maxBytes, sizeof sink), got);
}

bool ServerConnection::hasPendingInput() const
{
    // The session may hold decrypted bytes from a record already read, and polling the socket
    // would not report them.
    return ssl_ && SSL_pending(ssl_) > 0;
}

std::size_t ServerConnection::unreadBytes() const
{
    const int pending = ssl_ ? SSL_pending(ssl_) : 0;
    // Adds the system's queued wire bytes (ciphertext for TLS) to the decrypted bytes the session
    // holds.
    return queuedBytes() + static_cast<std::size_t>(std::max(0, pending));
}

std::size_t ServerConnection::queuedBytes() const
{
    int queued = 0;
    // A failing ioctl counts as nothing queued.
    if (::ioctl(socket_, FIONREAD, &queued) < 0)
        queued = 0;
    return static_cast<std::size_t>(std::max(0, queued));
}

std::uint64_t ServerConnection::arrivedBytes() const
{
    // The read BIO's count includes handshake and record overhead, matching the wire rather than
    // the plaintext.
    const std::uint64_t read = ssl_ ? BIO_number_read(SSL_get_rbio(ssl_)) : wireRead_;
    return read + queuedBytes();
}

std::chrono::milliseconds ServerConnection::roundTrip() const
{
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(socket_, IPPROTO_TCP, TCP_INFO, &info, &size) < 0)
        return std::chrono::milliseconds(0);
    // tcpi_rtt is in microseconds: 1500 gives 1 ms, and anything under 1000 gives 0.
    return std::chrono::milliseconds(info.tcpi_rtt / 1000);
}

void ServerConnection::compact()
{
    input_.shrink();
    // A partly written answer is kept, since outStart_ indexes into it.
    if (!hasOutput()) {
        std::string().swap(output_);
        outStart_ = 0;
    }
}

void ServerConnection::queueRefusal(int status, std::string const& text, std::string const& extraHeaders)
{
    // For 413 with text "too big", this gives "HTTP/1.1 413 Payload Too Large", Connection: close
    // and Content-Length: 7, with extraHeaders placed before the blank line.
    output_ += "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
               "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
               std::to_string(text.size()) + "\r\n" + extraHeaders + "\r\n" + text;
}

void ServerConnection::queueContinue()
{
    output_ += continueLine;
    continueSent_ = true;
}

ServerConnection::Io ServerConnection::flush()
{
    while (hasOutput()) {
        const char* data = output_.data() + outStart_;
        const std::size_t size = output_.size() - outStart_;
        if (ssl_) {
            ERR_clear_error();
            const int result = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            if (result > 0) {
                outStart_ += static_cast<std::size_t>(result);
                continue;
            }
            const Io io = tlsOutcome(result);
            // A close_notify while the answer is still unwritten means the answer cannot be
            // delivered, so it counts as broken rather than as an orderly end.
            if (io == Io::Closed) {
                clean_ = false;
                return Io::Broken;
            }
            return io;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE (reported as Broken) instead of a
        // signal.
        const ssize_t result = ::send(socket_, data, size, MSG_NOSIGNAL);
        if (result >= 0) {
            outStart_ += static_cast<std::size_t>(result);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::WantWrite;
        clean_ = false;
        return Io::Broken;
    }
    // An answer's memory is given back once it is written.
    std::string().swap(output_);
    outStart_ = 0;
    return Io::Done;
}

void ServerConnection::sendCloseAlert()
{
    // alertSent_ is set even for plain or broken connections, so the destructor never tries again.
    if (ssl_ && clean_ && !alertSent_) {
        ERR_clear_error();
        SSL_shutdown(ssl_);
        ERR_clear_error();
    }
    alertSent_ = true;
}

// Must run before each request is served; otherwise flags such as continueSent_ or answered_ would
// carry over from the previous request.
void ServerConnection::beginRequest(std::size_t headBytes)
{
    headBytes_ = headBytes;
    delivered_ = 0;
    bodyLength_ = -1;
    bodyEnd_ = Failure::None;
    failure_ = Failure::None;
    continueSent_ = false;
    closeAfterAnswer_ = false;
    answered_ = false;
}

long long ServerConnection::dropRestOfRequest()
{
    long long left = -1;
    if (bodyLength_ >= 0) {
        // delivered_ includes the head. With headBytes 200, delivered 700 and bodyLength 1000, 500
        // body bytes were read and 500 are left.
        const std::size_t bodyRead = delivered_ > headBytes_ ? delivered_ - headBytes_ : 0;
        left = std::max<long long>(0, bodyLength_ - static_cast<long long>(bodyRead));
    }
    // When the length is unknown, everything buffered is dropped and -1 is returned.
    const std::size_t held = left >= 0 ? input_.drop(static_cast<std::size_t>(left)) : input_.drop(input_.size());
    // What drop reports is subtracted, so with 500 left and 300 reported, 200 remain for the loop
    // to discard from the socket.
    if (left > 0)
        left -= static_cast<long long>(held);
    return left;
}

bool ServerConnection::is_readable() const
{
    // Every byte of the request is in the buffer: a read never waits.
    return true;
}

bool ServerConnection::is_writable() const
{
    // The answer is queued in memory; the connection's loop writes it.
    return true;
}

ssize_t ServerConnection::read(char* ptr, size_t size)
{
    if (size == 0)
        return 0;
    if (!input_.empty()) {
        const std::size_t n = input_.take(ptr, size);
        delivered_ += n;
        return static_cast<ssize_t>(n);
    }
    // Once the buffer is empty, read() reports the end set by the loop: 0 for None or Closed, -1
    // for a failure. failure_ records which one, so the handler can choose its answer.
    failure_ = bodyEnd_;
    return bodyEnd_ == Failure::None || bodyEnd_ == Failure::Closed ? 0 : -1;
}

ssize_t ServerConnection::write(const char* ptr, size_t size)
{
    if (size == 0)
        return 0;
    // The loop already told the client to go on with its body.
    if (continueSent_ && size == std::strlen(continueLine) && std::memcmp(ptr, continueLine, size) == 0) {
        continueSent_ = false;
        return static_cast<ssize_t>(size);
    }
    output_.append(ptr, size);
    return static_cast<ssize_t>(size);
}

void ServerConnection::get_remote_ip_and_port(std::string& ip, int& port) const
{
    ip = remoteIp_;
    port = remotePort_;
}

void ServerConnection::get_local_ip_and_port(std::string& ip, int& port) const
{
    ip = localIp_;
    port = localPort_;
}

} // namespace server
} // namespace vantor
