#include "host/net/server/ServerConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantor {
namespace server {

namespace {

thread_local ServerConnection* currentConnection = nullptr;

constexpr std::size_t readChunk = 16 * 1024;

// What a TLS call that did not finish waits for before it is retried: POLLIN or
// POLLOUT, 0 when the error is not one to wait out.
short eventsToRetry(int sslError)
{
    if (sslError == SSL_ERROR_WANT_READ)
        return POLLIN;
    if (sslError == SSL_ERROR_WANT_WRITE)
        return POLLOUT;
    return 0;
}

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

ServerConnection::ServerConnection(int socket, SSL* ssl, int stopFd, Limits const& limits)
    : socket_(socket), ssl_(ssl), stopFd_(stopFd), limits_(limits)
{
    const int flags = fcntl(socket_, F_GETFL, 0);
    if (flags >= 0)
        fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, remoteIp_, remotePort_);
    length = sizeof address;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, localIp_, localPort_);
    if (ssl_) {
        SSL_set_fd(ssl_, socket_);
        SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
}

ServerConnection::~ServerConnection()
{
    if (ssl_) {
        // A closing alert only when the connection ended in order; never waits.
        if (clean_)
            SSL_shutdown(ssl_);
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

ServerConnection::Wait ServerConnection::waitFor(short events, Clock::time_point deadline) const
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Wait::TimedOut;
        pollfd fds[2] = {{socket_, events, 0}, {stopFd_, POLLIN, 0}};
        const int ready = ::poll(fds, stopFd_ >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Broken;
        }
        if (ready == 0)
            continue;
        if (stopFd_ >= 0 && (fds[1].revents & POLLIN))
            return Wait::Stopped;
        if (fds[0].revents & (events | POLLERR | POLLHUP))
            return Wait::Ready;
        if (fds[0].revents & POLLNVAL)
            return Wait::Broken;
    }
}

bool ServerConnection::handshake()
{
    if (!ssl_)
        return true;
    const auto deadline = Clock::now() + limits_.headerTimeout;
    for (;;) {
        ERR_clear_error();
        const int result = SSL_accept(ssl_);
        if (result == 1)
            return true;
        const short events = eventsToRetry(SSL_get_error(ssl_, result));
        if (events == 0 || waitFor(events, deadline) != Wait::Ready) {
            clean_ = false;
            return false;
        }
    }
}

bool ServerConnection::waitToReceive(short events, Clock::time_point deadline)
{
    const Wait wait = waitFor(events, deadline);
    if (wait == Wait::Ready)
        return true;
    failure_ = wait == Wait::TimedOut ? Failure::TimedOut : wait == Wait::Stopped ? Failure::Stopped : Failure::Broken;
    return false;
}

ssize_t ServerConnection::receive(char* ptr, size_t size, Clock::time_point deadline)
{
    for (;;) {
        if (ssl_) {
            ERR_clear_error();
            const int result = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
            if (result > 0)
                return result;
            const int error = SSL_get_error(ssl_, result);
            const short events = eventsToRetry(error);
            if (events == 0) {
                if (error == SSL_ERROR_ZERO_RETURN) {
                    failure_ = Failure::Closed;
                    return 0;
                }
                clean_ = false;
                failure_ = Failure::Broken;
                return -1;
            }
            if (!waitToReceive(events, deadline))
                return -1;
        } else {
            const ssize_t result = ::recv(socket_, ptr, size, 0);
            if (result > 0)
                return result;
            if (result == 0) {
                failure_ = Failure::Closed;
                return 0;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                failure_ = Failure::Broken;
                return -1;
            }
            if (!waitToReceive(POLLIN, deadline))
                return -1;
        }
    }
}

ServerConnection::Failure ServerConnection::readHead(bool firstRequest)
{
    inBody_ = false;
    closeAfterAnswer_ = false;
    answered_ = false;
    failure_ = Failure::None;
    headBytes_ = 0;
    delivered_ = 0;
    bodyLength_ = -1;
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const auto now = Clock::now();
    // A new connection's first request counts from the accept; a kept one's from its
    // first byte, after at most the idle time-out.
    Clock::time_point deadline = now + limits_.headerTimeout;
    if (buffer_.empty() && !(ssl_ && SSL_pending(ssl_) > 0)) {
        const Wait wait = waitFor(POLLIN, firstRequest ? deadline : now + limits_.idleTimeout);
        if (wait != Wait::Ready)
            return wait == Wait::Stopped ? Failure::Stopped : Failure::Closed;
        if (!firstRequest)
            deadline = Clock::now() + limits_.headerTimeout;
    }
    std::size_t searched = 0;
    for (;;) {
        bool malformed = false;
        const std::size_t end = findHeadEnd(searched, malformed);
        if (malformed)
            return Failure::Malformed;
        if (end > 0) {
            if (end > limits_.maxHeadBytes)
                return Failure::TooLarge;
            normaliseHead(end);
            return Failure::None;
        }
        if (buffer_.size() > limits_.maxHeadBytes)
            return Failure::TooLarge;
        // A carriage return at the end is judged once the byte after it is there.
        searched = !buffer_.empty() && buffer_.back() == '\r' ? buffer_.size() - 1 : buffer_.size();
        const std::size_t before = buffer_.size();
        buffer_.resize(before + readChunk);
        const ssize_t got = receive(&buffer_[before], readChunk,
                                    std::min(deadline, Clock::now() + limits_.readTimeout));
        buffer_.resize(before + static_cast<std::size_t>(std::max<ssize_t>(0, got)));
        if (got <= 0) {
            // A connection closed or timed out between requests ends quietly.
            if (failure_ == Failure::Closed && buffer_.empty())
                return Failure::Closed;
            return failure_;
        }
    }
}

std::size_t ServerConnection::findHeadEnd(std::size_t from, bool& malformed) const
{
    // Lines end with LF, with or without a CR before it; the head ends with its first
    // empty line after the request line. Any other CR could be read as a line end by
    // one reader and not by another: refused.
    for (std::size_t at = from; at < buffer_.size(); ++at) {
        const char c = buffer_[at];
        if (c == '\r') {
            if (at + 1 == buffer_.size())
                return 0;
            if (buffer_[at + 1] != '\n') {
                malformed = true;
                return 0;
            }
        } else if (c == '\n') {
            std::size_t before = at;
            if (before > 0 && buffer_[before - 1] == '\r')
                --before;
            if (before > 0 && buffer_[before - 1] == '\n')
                return at + 1;
        }
    }
    return 0;
}

void ServerConnection::normaliseHead(std::size_t headEnd)
{
    headBytes_ = headEnd;
    std::size_t bare = 0;
    for (std::size_t at = 0; at < headEnd; ++at)
        bare += buffer_[at] == '\n' && (at == 0 || buffer_[at - 1] != '\r') ? 1 : 0;
    if (bare == 0)
        return;
    std::string head;
    head.reserve(headEnd + bare);
    for (std::size_t at = 0; at < headEnd; ++at) {
        if (buffer_[at] == '\n' && (at == 0 || buffer_[at - 1] != '\r'))
            head += '\r';
        head += buffer_[at];
    }
    // Only the head: what follows it (a body) stays byte for byte.
    buffer_.replace(0, headEnd, head);
    headBytes_ = head.size();
}

void ServerConnection::beginBody()
{
    inBody_ = true;
    bodyWireBytes_ = 0;
    bodyDeadline_ = Clock::now() + limits_.bodyTimeout;
}

bool ServerConnection::is_readable() const
{
    if (buffered() > 0 || (ssl_ && SSL_pending(ssl_) > 0))
        return true;
    return waitFor(POLLIN, Clock::now() + limits_.readTimeout) == Wait::Ready;
}

bool ServerConnection::is_writable() const
{
    return waitFor(POLLOUT, Clock::now() + limits_.writeTimeout) == Wait::Ready;
}

ssize_t ServerConnection::read(char* ptr, size_t size)
{
    if (size == 0)
        return 0;
    if (buffered() > 0) {
        const std::size_t n = std::min(size, buffered());
        std::memcpy(ptr, buffer_.data() + start_, n);
        start_ += n;
        delivered_ += n;
        return static_cast<ssize_t>(n);
    }
    // Past the buffered head: the body (or whatever the library reads of it).
    if (!inBody_)
        beginBody();
    if (bodyWireBytes_ >= limits_.maxBodyWireBytes) {
        failure_ = Failure::TooLarge;
        return -1;
    }
    const std::size_t wanted = std::min(size, limits_.maxBodyWireBytes - bodyWireBytes_);
    const ssize_t got = receive(ptr, wanted, std::min(bodyDeadline_, Clock::now() + limits_.readTimeout));
    if (got > 0) {
        bodyWireBytes_ += static_cast<std::size_t>(got);
        delivered_ += static_cast<std::size_t>(got);
    }
    return got;
}

ssize_t ServerConnection::write(const char* ptr, size_t size)
{
    if (size == 0)
        return 0;
    const auto deadline = Clock::now() + limits_.writeTimeout;
    for (;;) {
        short events = POLLOUT;
        if (ssl_) {
            ERR_clear_error();
            const int result = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
            if (result > 0)
                return result;
            events = eventsToRetry(SSL_get_error(ssl_, result));
            if (events == 0) {
                clean_ = false;
                return -1;
            }
        } else {
            const ssize_t result = ::send(socket_, ptr, size, MSG_NOSIGNAL);
            if (result >= 0)
                return result;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
        }
        // Answers are written to their end also while the server stops.
        pollfd fd{socket_, events, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) {
            clean_ = false;
            return -1;
        }
    }
}

void ServerConnection::writeRefusal(int status, std::string const& text, std::string const& extraHeaders)
{
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                         "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                         std::to_string(text.size()) + "\r\n" + extraHeaders + "\r\n" + text;
    std::size_t written = 0;
    while (written < answer.size()) {
        const ssize_t n = write(answer.data() + written, answer.size() - written);
        if (n <= 0)
            return;
        written += static_cast<std::size_t>(n);
    }
}

void ServerConnection::drainBeforeClose()
{
    if (ssl_ && clean_)
        SSL_shutdown(ssl_);
    clean_ = false;
    ::shutdown(socket_, SHUT_WR);
    // What of the request is still to come: the body's length less what was read of
    // it (-1: not known, read until the peer closes).
    long long left = -1;
    if (bodyLength_ >= 0) {
        const std::size_t bodyRead = delivered_ > headBytes_ ? delivered_ - headBytes_ : 0;
        left = std::max<long long>(0, bodyLength_ - static_cast<long long>(bodyRead));
    }
    const std::size_t held = left >= 0 ? std::min<std::size_t>(buffered(), static_cast<std::size_t>(left)) : buffered();
    start_ += held;
    if (left > 0)
        left -= static_cast<long long>(held);
    const auto end = Clock::now() + limits_.lingerTimeout;
    char sink[readChunk];
    std::size_t discarded = held;
    while (left != 0 && discarded < limits_.maxLingerBytes) {
        std::size_t wanted = std::min(sizeof sink, limits_.maxLingerBytes - discarded);
        if (left > 0)
            wanted = std::min<std::size_t>(wanted, static_cast<std::size_t>(left));
        // Stops at the end, after lingerIdle without a byte, at the linger time-out or
        // when the server stops.
        const ssize_t got = receive(sink, wanted, std::min(end, Clock::now() + limits_.lingerIdle));
        if (got <= 0)
            return;
        discarded += static_cast<std::size_t>(got);
        if (left > 0)
            left -= got;
    }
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
