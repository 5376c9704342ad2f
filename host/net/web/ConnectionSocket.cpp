/*
 * Wraps a POSIX TCP socket for a client that sends requests and reads answers against deadlines
 * measured on clock_. connect() tries each resolved address without blocking and then makes the
 * descriptor blocking. send() and receiveNow() never block, while receive() decides on each call
 * whether to wait and how. The way of waiting depends on the flag beginExchange() records: the
 * main thread waits in a nested Qt event loop, while other threads wait in poll() or in a recv()
 * bounded by SO_RCVTIMEO. Failures are kept in error_ and reason_ as QAbstractSocket error codes
 * and texts.
 */
#include "host/net/web/ConnectionSocket.h"

#include "host/core/tasks/MainThread.h"

#include <QAbstractSocket>
#include <QEventLoop>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vexo {
namespace common {

namespace {

bool isIpAddress(QString const& host)
{
    // A null QHostAddress means the text is neither an IPv4 nor an IPv6 literal, so it is treated
    // as a name.
    return !QHostAddress(host).isNull();
}

} // namespace

QString ConnectionSocket::remoteClosedText()
{
    return QStringLiteral("The remote host closed the connection");
}

void ConnectionSocket::beginExchange()
{
    // Checked once per exchange; waitFor() and receive() go by this flag rather than asking about
    // the thread each time.
    mainThread_ = isMainThread();
}

ConnectionSocket::Result ConnectionSocket::ended(int error, QString reason)
{
    error_ = error;
    reason_ = std::move(reason);
    return Result::Ended;
}

// Resetting readTimeoutMs_ makes armReadTimeout() set SO_RCVTIMEO on the next descriptor instead
// of trusting a value set on this one.
void ConnectionSocket::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    readTimeoutMs_ = 0;
}

ConnectionSocket::Result ConnectionSocket::connect(QString const& host, quint16 port, qint64 deadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A literal address skips name lookup; for a name, AI_ADDRCONFIG keeps only the address
    // families this machine has configured.
    hints.ai_flags = isIpAddress(host) ? AI_NUMERICHOST : AI_ADDRCONFIG;
    addrinfo* addresses = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &addresses) != 0 || !addresses) {
        error_ = int(QAbstractSocket::HostNotFoundError);
        reason_ = QStringLiteral("Host not found");
        return Result::Failed;
    }
    // Reported when no address gives a more specific error. Otherwise the last address's error is
    // reported: for example, with IPv6 unreachable and then IPv4 refused, the result is
    // "Connection refused".
    int lastError = ECONNREFUSED;
    // All addresses share one deadline, and the loop stops at the first one that connects.
    for (addrinfo const* address = addresses; address && fd_ < 0; address = address->ai_next) {
        fd_ = ::socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastError = errno;
            continue;
        }
        // Nagle's algorithm would hold a request back until the previous answer's
        // delayed acknowledgement.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int result = ::connect(fd_, address->ai_addr, address->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            // A time-out ends the whole attempt without trying the remaining addresses.
            if (waitFor(POLLOUT, deadline) == Wait::TimedOut) {
                ::freeaddrinfo(addresses);
                return Result::TimedOut;
            }
            int error = 0;
            socklen_t length = sizeof error;
            // Once the socket is writable, the outcome of the non-blocking connect is read from
            // SO_ERROR. errno is set from it so that the failure branch records the real cause.
            result = ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
            errno = error ? error : errno;
        }
        if (result != 0) {
            lastError = errno;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ::freeaddrinfo(addresses);
    if (fd_ >= 0) {
        // From now on the socket blocks only where a call asks it to: a thread that waits
        // for an answer waits in the read itself (receive()).
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return Result::Done;
    }
    switch (lastError) {
    case ECONNREFUSED:
        error_ = int(QAbstractSocket::ConnectionRefusedError);
        reason_ = QStringLiteral("Connection refused");
        break;
    case ENETUNREACH:
    case EHOSTUNREACH:
        error_ = int(QAbstractSocket::NetworkError);
        reason_ = QStringLiteral("Network unreachable");
        break;
    default:
        error_ = int(QAbstractSocket::UnknownSocketError);
        reason_ = QString::fromLocal8Bit(strerror(lastError));
        break;
    }
    return Result::Failed;
}

// Makes one non-blocking send, since the descriptor itself blocks after connect(). If the buffer
// is full, it waits and returns Done with *sent 0, so the caller sends again. MSG_NOSIGNAL turns a
// broken pipe into EPIPE instead of a signal.
ConnectionSocket::Result ConnectionSocket::send(char const* data, qint64 size, qint64 deadline, bool watchInput,
                                                qint64* sent)
{
    *sent = 0;
    for (;;) {
        const ssize_t written = ::send(fd_, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written >= 0) {
            *sent = written;
            return Result::Done;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return endedBy(errno);
        return waitFor(watchInput ? short(POLLOUT | POLLIN) : short(POLLOUT), deadline) == Wait::TimedOut
                   ? Result::TimedOut
                   : Result::Done;
    }
}

// Reads only what is already there: Done with *got 0 means nothing yet. A zero-byte read, which is
// an orderly close, is reported like a reset.
ConnectionSocket::Result ConnectionSocket::receiveNow(char* into, int size, int* got)
{
    *got = 0;
    for (;;) {
        const ssize_t read = ::recv(fd_, into, size_t(size), MSG_DONTWAIT);
        if (read > 0) {
            *got = int(read);
            return Result::Done;
        }
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Result::Done;
        return endedBy(read == 0 ? ECONNRESET : errno);
    }
}

// EPIPE and ECONNRESET become RemoteHostClosedError with the fixed text; any other errno keeps its
// strerror text.
ConnectionSocket::Result ConnectionSocket::endedBy(int error)
{
    if (error == EPIPE || error == ECONNRESET)
        return ended(int(QAbstractSocket::RemoteHostClosedError), remoteClosedText());
    return ended(int(QAbstractSocket::UnknownSocketError), QString::fromLocal8Bit(strerror(error)));
}

ConnectionSocket::Result ConnectionSocket::receive(char* into, int size, qint64 deadline, int* got)
{
    // Waits first when the socket has shown that it is empty (no bytes yet after a
    // request, or fewer than asked for last time): a thread other than the main thread
    // in the read itself, bounded by the socket's receive time-out; the main thread in
    // its event loop.
    *got = 0;
    for (;;) {
        // block is true only on a non-main thread that has to wait and could arm SO_RCVTIMEO.
        // Otherwise a needed wait happens in waitFor() and the recv below does not block.
        const bool block = mustWait_ && !mainThread_ && armReadTimeout(deadline);
        if (mustWait_ && !block && waitFor(POLLIN, deadline) == Wait::TimedOut)
            return Result::TimedOut;
        const ssize_t read = ::recv(fd_, into, size_t(size), block ? 0 : MSG_DONTWAIT);
        if (read > 0) {
            // A short read means the socket is drained, so the next call waits first. For example,
            // asking for 4096 bytes and getting 1000 sets mustWait_; getting all 4096 clears it.
            mustWait_ = read < size;
            *got = int(read);
            return Result::Done;
        }
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            mustWait_ = true;
            // A blocking recv whose SO_RCVTIMEO expired ends with EAGAIN. The loop retries until
            // clock_ passes the deadline and then reports TimedOut.
            if (block && clock_.elapsed() >= deadline)
                return Result::TimedOut;
            continue;
        }
        return endedBy(read == 0 ? ECONNRESET : errno);
    }
}

bool ConnectionSocket::armReadTimeout(qint64 deadline)
{
    // A deadline already passed returns false, so receive() falls back to waitFor(), which reports
    // TimedOut.
    const qint64 left = deadline - clock_.elapsed();
    if (left <= 0)
        return false;
    // Set again only when the set one would end the wait more than a little after the
    // deadline, or far before it: a run of requests with one time limit sets it once.
    if (readTimeoutMs_ <= 0 || readTimeoutMs_ > left + 10 || readTimeoutMs_ < left - 1000) {
        // For example, 2500 ms left becomes 2 s and 500000 µs.
        timeval limit{};
        limit.tv_sec = time_t(left / 1000);
        limit.tv_usec = suseconds_t((left % 1000) * 1000);
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
            return false;
        readTimeoutMs_ = left;
    }
    return true;
}

// Returns Ready when the descriptor is usable or poll() failed, and TimedOut once the deadline has
// passed. It loops so that an interruption or an early wake-up recomputes the time left.
ConnectionSocket::Wait ConnectionSocket::waitFor(short events, qint64 deadline)
{
    for (;;) {
        const qint64 left = deadline - clock_.elapsed();
        if (left <= 0)
            return Wait::TimedOut;
        pollfd descriptor{fd_, events, 0};
        if (!mainThread_) {
            // The time-out is capped at 2^30 ms so it fits poll's int argument.
            const int ready = ::poll(&descriptor, 1, int(std::min<qint64>(left, 1 << 30)));
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return Wait::Ready; // an error shows in the next step
            continue;
        }
        // The main thread goes on handling its events while it waits.
        if (::poll(&descriptor, 1, 0) > 0)
            return Wait::Ready;
        QEventLoop loop;
        QSocketNotifier readable(fd_, QSocketNotifier::Read);
        QSocketNotifier writable(fd_, QSocketNotifier::Write);
        readable.setEnabled(events & POLLIN);
        writable.setEnabled(events & POLLOUT);
        QObject::connect(&readable, SIGNAL(activated(int)), &loop, SLOT(quit()));
        QObject::connect(&writable, SIGNAL(activated(int)), &loop, SLOT(quit()));
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(std::min<qint64>(left, 1 << 30)));
        // Runs until a notifier or the timer quits the loop, then polls again at the top; user
        // input events are not handled inside this nested loop.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

bool ConnectionSocket::hasInput() const
{
    pollfd descriptor{fd_, POLLIN, 0};
    // Nothing is consumed; end of stream and socket errors also count as input here.
    return ::poll(&descriptor, 1, 0) > 0;
}

bool ConnectionSocket::isQuiet() const
{
    // A close (or anything else) from the server since the last answer.
    pollfd descriptor{fd_, POLLIN | POLLRDHUP, 0};
    // Zero ready means no bytes, no half-close (POLLRDHUP) and no error have arrived since the
    // last answer.
    return ::poll(&descriptor, 1, 0) == 0;
}

} // namespace common
} // namespace vexo
