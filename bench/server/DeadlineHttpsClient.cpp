#include "bench/server/DeadlineHttpsClient.h"

#include "bench/server/HoldProtocol.h"

#include <openssl/err.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace benchserver {

namespace {

// A chunk of a chunked body: its size line, its bytes and their end.
std::string chunkOf(long long size)
{
    char line[32];
    std::snprintf(line, sizeof line, "%llx\r\n", size);
    return line + std::string(static_cast<std::size_t>(size), 'x') + "\r\n";
}

} // namespace

DeadlineHttpsClient::DeadlineHttpsClient(SSL_CTX* context, std::string sourceAddress, std::uint16_t port,
                                         bool keepConnection)
    : context_(context), source_(std::move(sourceAddress)), port_(port), keep_(keepConnection)
{
}

DeadlineHttpsClient::~DeadlineHttpsClient()
{
    close(true);
}

DeadlineHttpsClient::Wait DeadlineHttpsClient::waitFor(short events, Clock::time_point deadline) const
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Wait::TimedOut;
        pollfd entry{socket_, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready > 0)
            return Wait::Ready; // errors and hang-ups show in the call that follows
        if (ready < 0 && errno != EINTR)
            return Wait::Failed;
    }
}

bool DeadlineHttpsClient::waitForTls(int result, Clock::time_point deadline, Answer& answer, const char* step)
{
    const int error = SSL_get_error(ssl_, result);
    short events = 0;
    if (error == SSL_ERROR_WANT_READ)
        events = POLLIN;
    else if (error == SSL_ERROR_WANT_WRITE)
        events = POLLOUT;
    else {
        answer.error = std::string(step) + (error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL
                                                ? ": the server closed the connection"
                                                : ": TLS error");
        return false;
    }
    const Wait wait = waitFor(events, deadline);
    if (wait == Wait::TimedOut)
        answer.timedOut = true;
    else if (wait == Wait::Failed)
        answer.error = std::string(step) + ": poll failed";
    return wait == Wait::Ready;
}

bool DeadlineHttpsClient::open(Clock::time_point deadline, Answer& answer)
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        answer.error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The port is chosen at connect(), with the destination known.
    ::setsockopt(socket_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, source_.c_str(), &source.sin_addr);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
        answer.error = "bind to " + source_ + ": " + std::strerror(errno);
        return false;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port_);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        if (errno != EINPROGRESS) {
            answer.error = std::string("connect: ") + std::strerror(errno);
            return false;
        }
        const Wait wait = waitFor(POLLOUT, deadline);
        if (wait != Wait::Ready) {
            answer.timedOut = wait == Wait::TimedOut;
            answer.error = answer.timedOut ? std::string() : "connect: poll failed";
            return false;
        }
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            answer.error = std::string("connect: ") + std::strerror(error);
            return false;
        }
    }
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, socket_);
    for (;;) {
        ERR_clear_error();
        const int result = SSL_connect(ssl_);
        if (result == 1)
            return true;
        if (!waitForTls(result, deadline, answer, "handshake"))
            return false;
    }
}

void DeadlineHttpsClient::close(bool clean)
{
    if (ssl_) {
        ERR_clear_error();
        if (clean)
            SSL_shutdown(ssl_); // the close alert, without waiting for the server's
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

bool DeadlineHttpsClient::sendAll(std::string const& request, Clock::time_point deadline, Answer& answer)
{
    std::size_t sent = 0;
    while (sent < request.size()) {
        ERR_clear_error();
        const int result = SSL_write(ssl_, request.data() + sent, static_cast<int>(request.size() - sent));
        if (result > 0)
            sent += static_cast<std::size_t>(result);
        else if (!waitForTls(result, deadline, answer, "request"))
            return false;
    }
    return true;
}

void DeadlineHttpsClient::exchange(std::string const& request, Clock::time_point deadline, Answer& answer,
                                   bool* gotBytes)
{
    if (!sendAll(request, deadline, answer))
        return;
    std::string in;
    char chunk[16 * 1024];
    for (;;) {
        std::size_t length = 0;
        const int status = completeAnswer(in, &length);
        if (status < 0) {
            answer.error = "an answer this client cannot read";
            return;
        }
        if (status > 0) {
            answer.status = status;
            // The server asks to close, or the connection is not kept.
            const std::string head = in.substr(0, length);
            if (!keep_ || head.find("Connection: close") != std::string::npos)
                close(true);
            return;
        }
        ERR_clear_error();
        const int result = SSL_read(ssl_, chunk, sizeof chunk);
        if (result > 0) {
            *gotBytes = true;
            in.append(chunk, static_cast<std::size_t>(result));
        } else if (!waitForTls(result, deadline, answer, "answer")) {
            return;
        }
    }
}

DeadlineHttpsClient::Answer DeadlineHttpsClient::post(std::string const& body, std::chrono::milliseconds cap)
{
    const auto start = Clock::now();
    const auto deadline = start + cap;
    const std::string request = postHead(static_cast<long long>(body.size())) + body;
    Answer answer;
    // A kept connection the server closed meanwhile is opened again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = ssl_ != nullptr;
        answer = Answer();
        if (!ssl_ && !open(deadline, answer)) {
            close();
            break;
        }
        bool gotBytes = false;
        exchange(request, deadline, answer, &gotBytes);
        if (answer.status > 0)
            break;
        close();
        if (!reused || gotBytes || answer.timedOut)
            break;
    }
    answer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return answer;
}

DeadlineHttpsClient::Answer DeadlineHttpsClient::postChunked(long long bodyBytes, std::chrono::milliseconds cap,
                                                             long long* sent)
{
    const auto start = Clock::now();
    const auto deadline = start + cap;
    constexpr long long chunkBytes = 64 * 1024;
    static const std::string chunk = chunkOf(chunkBytes);
    Answer answer;
    *sent = 0;
    close();
    if (open(deadline, answer)) {
        std::string out = chunkedPostHead();
        long long queued = 0; // of the body, in out or sent
        bool writing = true;
        std::string in;
        char buffer[16 * 1024];
        for (;;) {
            ERR_clear_error();
            const int got = SSL_read(ssl_, buffer, sizeof buffer);
            if (got > 0) {
                in.append(buffer, static_cast<std::size_t>(got));
                std::size_t length = 0;
                const int status = completeAnswer(in, &length);
                if (status < 0)
                    answer.error = "an answer this client cannot read";
                if (status != 0) {
                    answer.status = std::max(0, status);
                    break;
                }
                continue;
            }
            const int readError = SSL_get_error(ssl_, got);
            if (readError != SSL_ERROR_WANT_READ && readError != SSL_ERROR_WANT_WRITE) {
                answer.error = "the server closed the connection without a whole answer";
                break;
            }
            short events = POLLIN;
            if (writing && out.empty()) {
                if (queued < bodyBytes) {
                    const long long size = std::min(chunkBytes, bodyBytes - queued);
                    out = size == chunkBytes ? chunk : chunkOf(size);
                    queued += size;
                } else {
                    out = "0\r\n\r\n";
                    writing = false; // the last piece
                }
            }
            if (!out.empty()) {
                ERR_clear_error();
                const int put = SSL_write(ssl_, out.data(), static_cast<int>(out.size()));
                if (put > 0) {
                    out.erase(0, static_cast<std::size_t>(put));
                    *sent += put;
                    continue;
                }
                const int writeError = SSL_get_error(ssl_, put);
                if (writeError == SSL_ERROR_WANT_WRITE)
                    events |= POLLOUT;
                else if (writeError != SSL_ERROR_WANT_READ) {
                    out.clear(); // the server stopped reading: only its answer is awaited
                    writing = false;
                }
            }
            const Wait wait = waitFor(events, deadline);
            if (wait != Wait::Ready) {
                answer.timedOut = wait == Wait::TimedOut;
                answer.error = answer.timedOut ? std::string() : "poll failed";
                break;
            }
        }
    }
    close();
    answer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return answer;
}

DeadlineHttpsClient::Answer DeadlineHttpsClient::fetchSlowly(std::string const& target, long long bytesPerSecond,
                                                              long long expectedBytes, std::chrono::milliseconds cap,
                                                              Fetched* fetched)
{
    const auto start = Clock::now();
    const auto deadline = start + cap +
                          std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(double(expectedBytes) / double(bytesPerSecond)));
    Answer answer;
    *fetched = Fetched();
    close();
    if (open(deadline, answer)) {
        const bool sent = sendAll(getHead(target), deadline, answer);
        const auto readStart = Clock::now();
        long long read = 0; // of the answer, its head too: what the rate counts
        std::string head;
        char buffer[16 * 1024];
        while (sent) {
            if (fetched->announced >= 0 && fetched->bodyBytes >= fetched->announced)
                break;
            const auto due = readStart + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(double(read) / double(bytesPerSecond)));
            if (due > Clock::now())
                std::this_thread::sleep_until(std::min(due, deadline));
            if (Clock::now() >= deadline) {
                answer.timedOut = true;
                break;
            }
            ERR_clear_error();
            const int got = SSL_read(ssl_, buffer, sizeof buffer);
            if (got <= 0) {
                if (waitForTls(got, deadline, answer, "answer"))
                    continue;
                if (answer.status && !answer.timedOut)
                    answer.error = "before the whole body, " + answer.error;
                break;
            }
            read += got;
            const char* body = buffer;
            std::size_t bodyLength = static_cast<std::size_t>(got);
            if (fetched->announced < 0) {
                head.append(buffer, bodyLength);
                std::size_t headLength = 0;
                const int status = answerHead(head, &headLength, &fetched->announced);
                if (status == 0)
                    continue;
                if (status < 0) {
                    answer.error = "an answer this client cannot read";
                    fetched->announced = -1;
                    break;
                }
                answer.status = status;
                // What of this read is body: the head's bytes came before it.
                const std::size_t earlier = head.size() - bodyLength;
                const std::size_t headHere = headLength > earlier ? headLength - earlier : 0;
                body += headHere;
                bodyLength -= headHere;
            }
            for (std::size_t i = 0; i < bodyLength; ++i)
                if (body[i] != bigByte(fetched->bodyBytes + static_cast<long long>(i)))
                    fetched->intact = false;
            fetched->bodyBytes += static_cast<long long>(bodyLength);
        }
    }
    close();
    answer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return answer;
}

} // namespace benchserver
