/*
 * A blocking TLS test client. connect opens a TCP socket, optionally bound to a chosen local
 * address, sets its timeouts and turns Nagle off, then runs the handshake with a fresh context
 * that has no certificate check. Every read goes through fill, which appends the decrypted bytes
 * both to buffer_, which readAnswer and read consume, and to received_, which is kept whole; fill
 * also sets ended_ when the TLS stream stops. Once sendUntilFull sets sendStuck_, send refuses.
 * close frees the SSL before its context and then the socket, and it resets the handles so that
 * connect can run again.
 */
#include "tests/host/net/server/RawTlsClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace vantor {
namespace testing {

namespace {

bool waitReadable(int socket, SSL* ssl, int timeoutMs)
{
    // OpenSSL may already hold decrypted bytes that poll cannot see on the socket; without this
    // check a read could wait for socket data that never comes.
    if (SSL_pending(ssl) > 0)
        return true;
    pollfd fd{socket, POLLIN, 0};
    // Both a timeout and a poll error give false, and a timeout of 0 only looks at what is already
    // there.
    return ::poll(&fd, 1, timeoutMs) > 0;
}

// An IPv4 or IPv6 address as text with the port.
bool socketAddress(const char* text, int port, sockaddr_storage* address, socklen_t* length)
{
    // IPv4 is tried first, then IPv6. Text that is neither gives false.
    auto* v4 = reinterpret_cast<sockaddr_in*>(address);
    if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        *length = sizeof *v4;
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(address);
    if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        *length = sizeof *v6;
        return true;
    }
    return false;
}

} // namespace

RawTlsClient::~RawTlsClient()
{
    close();
}

void RawTlsClient::close()
{
    if (ssl_)
        SSL_free(ssl_);
    if (context_)
        SSL_CTX_free(context_);
    if (socket_ >= 0)
        ::close(socket_);
    ssl_ = nullptr;
    context_ = nullptr;
    socket_ = -1;
}

bool RawTlsClient::connect(int port, int timeoutMs)
{
    return connect(port, timeoutMs, RawSocketOptions());
}

bool RawTlsClient::connect(int port, int timeoutMs, RawSocketOptions const& options)
{
    close();
    sendStuck_ = false;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!socketAddress(options.to ? options.to : "127.0.0.1", port, &address, &length))
        return false;
    socket_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        return false;
    // The milliseconds are split into seconds and microseconds, so 2500 ms becomes {2, 500000}.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int one = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (options.receiveBuffer > 0)
        setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof options.receiveBuffer);
    if (options.from) {
        sockaddr_storage local{};
        socklen_t localLength = 0;
        // An address of a prefix routed to the loopback device is not one of its own:
        // binding to it needs IP_FREEBIND.
        setsockopt(socket_, SOL_IP, IP_FREEBIND, &one, sizeof one);
        // The local address must have the server's family; otherwise connect fails.
        if (!socketAddress(options.from, 0, &local, &localLength) || local.ss_family != address.ss_family ||
            ::bind(socket_, reinterpret_cast<sockaddr*>(&local), localLength) != 0)
            return false;
    }
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0)
        return false;
    context_ = SSL_CTX_new(TLS_client_method());
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, socket_);
    // Without auto-retry, a record that carries no data, such as a session ticket, makes SSL_read
    // return WANT_READ. fill counts that as progress rather than as the end, and the loop in
    // hasInput relies on it.
    SSL_clear_mode(ssl_, SSL_MODE_AUTO_RETRY);
    // The error queue is cleared so that SSL_get_error reports only this call's failure.
    ERR_clear_error();
    return SSL_connect(ssl_) == 1;
}

void RawTlsClient::endSending()
{
    if (socket_ >= 0)
        ::shutdown(socket_, SHUT_WR);
}

bool RawTlsClient::send(std::string const& bytes)
{
    if (sendStuck_)
        return false;
    std::size_t sent = 0;
    while (ssl_ && sent < bytes.size()) {
        ERR_clear_error();
        const int n = SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return ssl_ && sent == bytes.size();
}

bool RawTlsClient::sendUntilFull(std::string const& bytes, std::size_t most, std::size_t* whole)
{
    *whole = 0;
    if (!ssl_ || sendStuck_ || bytes.empty())
        return false;
    // Only this loop is non-blocking; the original flags are restored before returning.
    const int flags = fcntl(socket_, F_GETFL, 0);
    if (flags < 0 || fcntl(socket_, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    bool full = false;
    while (*whole < most) {
        ERR_clear_error();
        const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
        // Any short or failed write ends the loop, but only a write that sent nothing and wants to
        // write counts as full. For example, with most at 100, 37 whole writes followed by
        // WANT_WRITE give *whole 37 and true.
        if (n != static_cast<int>(bytes.size())) {
            full = n <= 0 && SSL_get_error(ssl_, n) == SSL_ERROR_WANT_WRITE;
            // A TLS write that did not finish may only be repeated with the same bytes.
            sendStuck_ = true;
            break;
        }
        ++*whole;
    }
    fcntl(socket_, F_SETFL, flags);
    return full;
}

bool RawTlsClient::hasInput()
{
    // Records without data (session tickets) do not count.
    while (fill(0)) {
    }
    // ended_ counts as input, so a close alert or a cut connection is reported too.
    return !buffer_.empty() || ended_;
}

bool RawTlsClient::fill(int timeoutMs)
{
    // Once the stream has ended, nothing more is read.
    if (!ssl_ || ended_ || !waitReadable(socket_, ssl_, timeoutMs))
        return false;
    char chunk[16 * 1024];
    ERR_clear_error();
    const int n = SSL_read(ssl_, chunk, sizeof chunk);
    if (n <= 0) {
        // A record without data (a session ticket) or a read time-out: no end.
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_READ)
            return true;
        // Only ZERO_RETURN, the server's close alert, sets closeAlert_; any other error ends the
        // stream without it.
        closeAlert_ = error == SSL_ERROR_ZERO_RETURN;
        ended_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    received_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

RawTlsClient::Answer RawTlsClient::readAnswer(int timeoutMs)
{
    Answer answer;
    // One deadline covers every fill. left() never goes below 0, so once time is up each fill only
    // checks what is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [deadline] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count()));
    };
    std::size_t headEnd;
    while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!fill(left()))
            return answer;
    answer.head = buffer_.substr(0, headEnd + 4);
    buffer_.erase(0, headEnd + 4);
    // The status is read from just after the first space, so "HTTP/1.1 200 OK" gives 200.
    answer.status = std::atoi(answer.head.c_str() + answer.head.find(' ') + 1);
    std::string lower = answer.head;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading CRLF makes the search match a field at the start of a line and never the status
    // line. The 17 skipped below is the length of this pattern, and strtoul skips the spaces after
    // the colon.
    const auto length = lower.find("\r\ncontent-length:");
    if (length == std::string::npos) {
        // Without a length, the body is everything that arrives until the end of the stream or the
        // deadline.
        while (fill(left())) {
        }
        answer.body.swap(buffer_);
        return answer;
    }
    const std::size_t size = std::strtoul(answer.head.c_str() + length + 17, nullptr, 10);
    // If the stream ends early, the body holds only what arrived.
    while (buffer_.size() < size)
        if (!fill(left()))
            break;
    answer.body = buffer_.substr(0, size);
    buffer_.erase(0, std::min(size, buffer_.size()));
    return answer;
}

std::string RawTlsClient::read(std::size_t most, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffer_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                              .count();
        if (!fill(static_cast<int>(std::max<long long>(0, left))))
            return std::string();
    }
    // With 10 bytes buffered and most at 4, 4 bytes are returned and 6 stay buffered.
    std::string taken = buffer_.substr(0, most);
    buffer_.erase(0, taken.size());
    return taken;
}

bool RawTlsClient::releasedByServer(int timeoutMs)
{
    // The result is kept, because the socket's end can be read only once.
    if (released_)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [deadline] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count()));
    };
    // The TLS stream's end first (TLS reads no further than its records: nothing of
    // the socket beyond the close alert has been taken).
    while (!ended_)
        if (!fill(left()) && !ended_)
            return false;
    // Then the socket's: its end of stream or a reset, read on the raw socket.
    if (socket_ < 0)
        return false;
    pollfd fd{socket_, POLLIN, 0};
    if (::poll(&fd, 1, left()) <= 0)
        return false;
    char chunk[4096];
    // MSG_DONTWAIT keeps recv from blocking. A result of 0 (the peer's end of stream) or a reset
    // means the connection was released; data read here means it was not, and those bytes are
    // dropped.
    const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
    released_ = n == 0 || (n < 0 && errno == ECONNRESET);
    return released_;
}

} // namespace testing
} // namespace vantor
