#include "host/net/server/ConnectionLoop.h"

#include <QDebug>
#include <QString>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>

namespace vantor {
namespace server {

namespace {

constexpr std::uint64_t listeningId = 0;
constexpr std::uint64_t wakeId = 1;
// Read from one socket at a time; a connection that has more goes on in the next
// round so that one fast peer does not hold up the others.
constexpr std::size_t readPiece = 16 * 1024;
constexpr std::size_t roundBytes = 256 * 1024;
// A client on a kept connection often sends its next request as soon as it has read
// the answer: the request thread waits this long for it, and serves it when it has
// arrived whole and is small, before it hands the connection back to the loop. It
// saves two hand-overs between threads per request; a connection that stays quiet
// costs its thread no more than this.
constexpr std::chrono::milliseconds nextRequestWait{1};
constexpr std::size_t quickRequestBytes = 64 * 1024;
// After running out of descriptors, accepting waits this long.
constexpr std::chrono::milliseconds acceptPause{100};

std::uint32_t eventsFor(ServerConnection::Io io)
{
    return io == ServerConnection::Io::WantWrite ? EPOLLOUT : EPOLLIN;
}

} // namespace

ConnectionLoop::ConnectionLoop(int listeningSocket, SSL_CTX* tls, Settings const& settings, Handler handler)
    : listening_(listeningSocket), tls_(tls), settings_(settings), handler_(std::move(handler)),
      pool_(settings.requestThreads),
      handshakes_(std::max(2u, std::min(8u, std::thread::hardware_concurrency()))),
      peers_(settings.connectionsPerPeer)
{
}

ConnectionLoop::~ConnectionLoop()
{
    stop();
    if (epoll_ >= 0)
        ::close(epoll_);
    if (wake_ >= 0)
        ::close(wake_);
    if (listening_ >= 0)
        ::close(listening_);
}

bool ConnectionLoop::start(std::string* error)
{
    const auto fail = [error](std::string const& reason) {
        if (error)
            *error = reason + ": " + std::strerror(errno);
        return false;
    };
    // A peer that resets its connection while TLS writes to it must not end the
    // process (OpenSSL writes to the socket without MSG_NOSIGNAL).
    struct sigaction action {};
    if (sigaction(SIGPIPE, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
        action.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &action, nullptr);
    }
    const int flags = fcntl(listening_, F_GETFL, 0);
    if (flags < 0 || fcntl(listening_, F_SETFL, flags | O_NONBLOCK) < 0)
        return fail("cannot make the listening socket non-blocking");
    // A burst of new connections waits in the kernel's queue rather than being dropped.
    if (::listen(listening_, SOMAXCONN) < 0)
        return fail("cannot listen");
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wake_ < 0)
        return fail("cannot set up the connection loop");
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.u64 = listeningId;
    epoll_event woken{};
    woken.events = EPOLLIN;
    woken.data.u64 = wakeId;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, listening_, &listen) < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &woken) < 0)
        return fail("cannot set up the connection loop");
    thread_ = std::thread([this] { run(); });
    return true;
}

void ConnectionLoop::stop()
{
    if (!thread_.joinable())
        return;
    stopping_ = true;
    wake();
    thread_.join();
    // Handshake steps and requests being served (and those queued for a thread) end;
    // then their connections, which the loop no longer takes back, are closed here.
    handshakes_.shutdown();
    pool_.shutdown();
    {
        std::lock_guard<std::mutex> lock(returnedMutex_);
        returned_.clear();
    }
    for (auto& entry : held_)
        if (entry.second->counted)
            peers_.release(entry.second->peer);
    held_.clear();
    timers_.clear();
    budgetLine_.clear();
    open_ = 0;
}

void ConnectionLoop::wake()
{
    const std::uint64_t one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0)
        return;
}

ConnectionLoop::Held* ConnectionLoop::find(std::uint64_t id)
{
    auto it = held_.find(id);
    return it == held_.end() ? nullptr : it->second.get();
}

void ConnectionLoop::run()
{
    std::vector<epoll_event> events(256);
    while (!stopping_) {
        const auto now = Clock::now();
        long long waitMs = -1;
        if (!ready_.empty()) {
            waitMs = 0;
        } else {
            if (!timers_.empty())
                waitMs = std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(timers_.begin()->first - now).count() + 1);
            if (!accepting_) {
                const long long untilAccept = std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(acceptAgain_ - now).count() + 1);
                waitMs = waitMs < 0 ? untilAccept : std::min(waitMs, untilAccept);
            }
        }
        const int count =
            epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), static_cast<int>(std::min<long long>(waitMs, 60000)));
        if (count < 0 && errno != EINTR) {
            qWarning().noquote() << QStringLiteral("HostServer: the connection loop failed: %1")
                                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        std::vector<std::uint64_t> again;
        again.swap(ready_);
        for (int i = 0; i < count; ++i) {
            const std::uint64_t id = events[static_cast<std::size_t>(i)].data.u64;
            if (id == listeningId) {
                acceptAll();
            } else if (id == wakeId) {
                std::uint64_t value = 0;
                if (::read(wake_, &value, sizeof value) < 0 && errno != EAGAIN)
                    break;
                takeReturned();
            } else {
                onEvent(id, events[static_cast<std::size_t>(i)].events);
            }
        }
        for (std::uint64_t id : again)
            if (Held* held = find(id))
                advance(*held);
        expire(Clock::now());
        admitWaiting();
        if (!accepting_ && Clock::now() >= acceptAgain_) {
            epoll_event listen{};
            listen.events = EPOLLIN;
            listen.data.u64 = listeningId;
            epoll_ctl(epoll_, EPOLL_CTL_MOD, listening_, &listen);
            accepting_ = true;
        }
    }
    // Stopping: nothing more is accepted; connections waiting for their peers close
    // now, those in a request when it has been answered.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, listening_, nullptr);
    std::vector<std::uint64_t> waiting;
    for (auto const& entry : held_)
        if (entry.second->phase != Phase::Request && entry.second->phase != Phase::Handshaking)
            waiting.push_back(entry.first);
    for (std::uint64_t id : waiting)
        close(*find(id));
}

void ConnectionLoop::acceptAll()
{
    for (int i = 0; i < 64 && accepting_; ++i) {
        const int socket = accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the waiting connections stay in the kernel's queue
                // until some close.
                epoll_event paused{};
                paused.data.u64 = listeningId;
                epoll_ctl(epoll_, EPOLL_CTL_MOD, listening_, &paused);
                accepting_ = false;
                acceptAgain_ = Clock::now() + acceptPause;
            }
            return;
        }
        const int one = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SSL* ssl = nullptr;
        if (tls_) {
            ssl = SSL_new(tls_);
            if (!ssl) {
                ::close(socket);
                continue;
            }
        }
        auto held = std::make_unique<Held>();
        held->id = nextId_++;
        held->connection.reset(new ServerConnection(socket, ssl, settings_.limits));
        held->peer = held->connection->peerAddress();
        held->accepted = Clock::now();
        held->counted = peers_.acquire(held->peer);
        held->overCap = !held->counted;
        if (held->overCap && peers_.reportRefusal(held->peer))
            qWarning().noquote() << QStringLiteral("HostServer: connection from %1 refused: the address holds %2 "
                                                   "connections, its cap (further refusals of it are not logged "
                                                   "for a minute)")
                                        .arg(QString::fromStdString(held->peer))
                                        .arg(peers_.cap());
        Held& entry = *held;
        held_.emplace(entry.id, std::move(held));
        ++open_;
        if (tls_) {
            // The handshake begins with the client's first message.
            entry.phase = Phase::Handshake;
            watchFor(entry, ServerConnection::Io::WantRead);
        } else {
            startHead(entry);
            advance(entry);
        }
    }
}

void ConnectionLoop::takeReturned()
{
    std::vector<Returned> returned;
    {
        std::lock_guard<std::mutex> lock(returnedMutex_);
        returned.swap(returned_);
    }
    for (auto const& item : returned)
        handBack(item);
    admitWaiting();
}

void ConnectionLoop::handBack(Returned const& returned)
{
    using Io = ServerConnection::Io;
    Held* found = find(returned.id);
    if (!found)
        return;
    Held& held = *found;
    if (returned.handshake) {
        held.phase = Phase::Handshake;
        if (stopping_ || Clock::now() >= deadline(held) || returned.io == Io::Broken || returned.io == Io::Closed) {
            held.connection->markBroken();
            close(held);
        } else if (returned.io == Io::Done) {
            startHead(held);
            advance(held);
        } else {
            watchFor(held, returned.io);
        }
        return;
    }
    release(held);
    if (stopping_ || returned.after == After::Close) {
        close(held);
        return;
    }
    if (returned.after == After::Linger) {
        held.connection->sendCloseAlert();
        const long long left = held.connection->dropRestOfRequest();
        held.connection->compact();
        startLinger(held, left);
    } else {
        held.connection->compact();
        held.firstRequest = false;
        startHead(held);
    }
    advance(held);
}

void ConnectionLoop::onEvent(std::uint64_t id, std::uint32_t events)
{
    Held* held = find(id);
    if (!held)
        return;
    if (held->phase == Phase::Budget) {
        // Not read while it waits for room; a peer that went away is let go.
        if (events & (EPOLLHUP | EPOLLERR))
            close(*held);
        return;
    }
    advance(*held);
}

void ConnectionLoop::watch(Held& held, std::uint32_t events)
{
    if (held.registered && held.events == events)
        return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = held.id;
    const int socket = held.connection->socket();
    if (epoll_ctl(epoll_, held.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &event) == 0) {
        held.registered = true;
        held.events = events;
    }
}

void ConnectionLoop::watchFor(Held& held, ServerConnection::Io io)
{
    std::uint32_t events = eventsFor(io);
    if (held.connection->hasOutput())
        events |= EPOLLOUT;
    watch(held, events);
    schedule(held);
}

void ConnectionLoop::advance(Held& held)
{
    using Io = ServerConnection::Io;
    ServerConnection& connection = *held.connection;
    std::size_t budget = roundBytes;
    for (;;) {
        // An interim answer queued while a body is read.
        if (held.phase == Phase::Body && connection.hasOutput()) {
            const Io io = connection.flush();
            if (io == Io::Broken) {
                close(held);
                return;
            }
        }
        switch (held.phase) {
        case Phase::Handshake:
            handOverHandshake(held);
            return;
        case Phase::Head:
            if (!advanceHead(held, budget))
                return;
            continue;
        case Phase::Body:
            if (!advanceBody(held, budget))
                return;
            continue;
        case Phase::Refusing: {
            const Io io = connection.flush();
            if (io == Io::Done) {
                connection.sendCloseAlert();
                startLinger(held, connection.dropRestOfRequest());
                continue;
            }
            if (io == Io::WantRead || io == Io::WantWrite) {
                watchFor(held, io);
                return;
            }
            close(held);
            return;
        }
        case Phase::Linger:
            if (!advanceLinger(held, budget))
                return;
            continue;
        case Phase::Handshaking:
        case Phase::Budget:
        case Phase::Request:
            return;
        }
    }
}

// false: stop advancing (waiting, handed on or closed); true: the phase changed.
bool ConnectionLoop::advanceHead(Held& held, std::size_t& budget)
{
    using Io = ServerConnection::Io;
    ServerConnection& connection = *held.connection;
    std::string& buffer = connection.buffer();
    auto const& limits = settings_.limits;
    for (;;) {
        if (!buffer.empty()) {
            bool malformed = false;
            const std::size_t end = RequestFraming::findHeadEnd(buffer, held.searched, malformed);
            if (held.overCap && (malformed || end > 0 || buffer.size() > limits.maxHeadBytes)) {
                refuse(held, 503, "Too many connections.", "Retry-After: 5\r\n");
                return true;
            }
            if (malformed) {
                refuse(held, 400, "Bad request: invalid line end.");
                return true;
            }
            if (end > limits.maxHeadBytes || (end == 0 && buffer.size() > limits.maxHeadBytes)) {
                refuse(held, 431, "Request header fields too large.");
                return true;
            }
            if (end > 0) {
                held.headBytes = RequestFraming::normaliseHead(buffer, end);
                connection.beginRequest(held.headBytes);
                held.framing = RequestFraming::ofHead(buffer, held.headBytes, settings_.maxBodyBytes);
                using Body = RequestFraming::Body;
                if (held.framing.body == Body::None || held.framing.body == Body::Refused) {
                    dispatch(held);
                    return false;
                }
                held.chunks = ChunkedBodyScanner();
                held.scanned = 0;
                if (!reserve(held)) {
                    held.phase = Phase::Budget;
                    budgetLine_.push_back(held.id);
                    watch(held, 0);
                    return false;
                }
                startBody(held);
                return true;
            }
            held.searched = RequestFraming::resumePoint(buffer);
        }
        std::size_t got = 0;
        Io io = Io::Done;
        if (!receive(held, readPiece, budget, &io, &got))
            return false;
        if (got > 0) {
            if (!held.headStarted) {
                held.headStarted = true;
                held.headStart = held.firstRequest ? held.accepted : held.lastByte;
            }
            continue;
        }
        if (io == Io::WantRead || io == Io::WantWrite) {
            watchFor(held, io);
            return false;
        }
        // The peer ended or broke the connection between requests or within a head.
        close(held);
        return false;
    }
}

bool ConnectionLoop::receive(Held& held, std::size_t wanted, std::size_t& budget, ServerConnection::Io* io,
                             std::size_t* got, Keep keep)
{
    if (budget == 0) {
        // This round's share is used up: the connection goes on in the next round.
        ready_.push_back(held.id);
        return false;
    }
    *io = keep == Keep::Buffer ? held.connection->receive(std::min(wanted, budget), got)
                               : held.connection->discard(std::min(wanted, budget), got);
    if (*got > 0) {
        budget -= std::min(budget, *got);
        held.lastByte = Clock::now();
    }
    return true;
}

bool ConnectionLoop::advanceBody(Held& held, std::size_t& budget)
{
    using Io = ServerConnection::Io;
    using Body = RequestFraming::Body;
    ServerConnection& connection = *held.connection;
    std::string& buffer = connection.buffer();
    auto const& limits = settings_.limits;
    for (;;) {
        const std::size_t bodyBytes = buffer.size() - held.headBytes;
        if (held.framing.body == Body::Chunked && held.scanned < bodyBytes) {
            held.scanned += held.chunks.scan(buffer.data() + held.headBytes + held.scanned, bodyBytes - held.scanned);
            if (held.chunks.state() != ChunkedBodyScanner::State::More) {
                dispatch(held);
                return false;
            }
            // Past the limit already: the handler refuses it without the rest.
            if (held.chunks.dataBytes() > settings_.maxBodyBytes) {
                connection.setBodyEnd(ServerConnection::Failure::TooLarge);
                dispatch(held);
                return false;
            }
        }
        std::size_t wanted = readPiece;
        if (held.framing.body == Body::Length) {
            if (bodyBytes >= held.framing.length) {
                dispatch(held);
                return false;
            }
            wanted = std::min<std::uint64_t>(wanted, held.framing.length - bodyBytes);
        } else if (bodyBytes >= limits.maxBodyWireBytes) {
            connection.setBodyEnd(ServerConnection::Failure::TooLarge);
            dispatch(held);
            return false;
        } else {
            wanted = std::min(wanted, limits.maxBodyWireBytes - bodyBytes);
        }
        std::size_t got = 0;
        Io io = Io::Done;
        if (!receive(held, wanted, budget, &io, &got))
            return false;
        if (got > 0)
            continue;
        if (io == Io::WantRead || io == Io::WantWrite) {
            watchFor(held, io);
            return false;
        }
        if (io == Io::Closed) {
            // The end of a body that runs until the close; for any other, a body cut
            // short, which the handler refuses.
            if (held.framing.body != Body::UntilClose)
                connection.setBodyEnd(ServerConnection::Failure::Closed);
            dispatch(held);
            return false;
        }
        close(held);
        return false;
    }
}

bool ConnectionLoop::advanceLinger(Held& held, std::size_t& budget)
{
    using Io = ServerConnection::Io;
    auto const& limits = settings_.limits;
    for (;;) {
        if (held.lingerLeft == 0 || held.lingered >= limits.maxLingerBytes) {
            close(held);
            return false;
        }
        std::size_t wanted = limits.maxLingerBytes - held.lingered;
        if (held.lingerLeft > 0)
            wanted = std::min<std::size_t>(wanted, static_cast<std::size_t>(held.lingerLeft));
        std::size_t got = 0;
        Io io = Io::Done;
        if (!receive(held, wanted, budget, &io, &got, Keep::Drop))
            return false;
        if (got > 0) {
            held.lingered += got;
            if (held.lingerLeft > 0)
                held.lingerLeft -= static_cast<long long>(got);
            continue;
        }
        if (io == Io::WantRead || io == Io::WantWrite) {
            watchFor(held, io);
            return false;
        }
        close(held);
        return false;
    }
}

void ConnectionLoop::startHead(Held& held)
{
    held.phase = Phase::Head;
    held.searched = 0;
    held.headBytes = 0;
    held.since = Clock::now();
    // Bytes already here (a request sent right behind the last one) start the head.
    held.headStarted = !held.connection->buffer().empty();
    held.headStart = held.firstRequest ? held.accepted : held.since;
    held.lastByte = held.since;
}

void ConnectionLoop::startBody(Held& held)
{
    held.phase = Phase::Body;
    held.since = Clock::now();
    held.lastByte = held.since;
    if (held.framing.body == RequestFraming::Body::Length)
        held.connection->buffer().reserve(held.headBytes + static_cast<std::size_t>(held.framing.length));
    if (held.framing.expectsContinue)
        held.connection->queueContinue();
}

void ConnectionLoop::startLinger(Held& held, long long left)
{
    held.phase = Phase::Linger;
    held.lingerLeft = left;
    held.lingered = 0;
    held.since = Clock::now();
    held.lastByte = held.since;
}

void ConnectionLoop::refuse(Held& held, int status, std::string const& text, std::string const& extraHeaders)
{
    ServerConnection& connection = *held.connection;
    // Everything received of the refused request is dropped; the rest is read until
    // the peer stops sending.
    connection.beginRequest(0);
    connection.queueRefusal(status, text, extraHeaders);
    held.phase = Phase::Refusing;
    held.since = Clock::now();
}

void ConnectionLoop::stopWatching(Held& held)
{
    if (held.registered) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, held.connection->socket(), nullptr);
        held.registered = false;
        held.events = 0;
    }
    if (held.timed) {
        timers_.erase({held.timer, held.id});
        held.timed = false;
    }
}

void ConnectionLoop::handOverHandshake(Held& held)
{
    stopWatching(held);
    held.phase = Phase::Handshaking;
    ServerConnection* connection = held.connection.get();
    const std::uint64_t id = held.id;
    handshakes_.enqueue([this, connection, id] {
        const ServerConnection::Io io = connection->handshake();
        {
            std::lock_guard<std::mutex> lock(returnedMutex_);
            returned_.push_back({id, After::Close, true, io});
        }
        wake();
    });
}

void ConnectionLoop::dispatch(Held& held)
{
    stopWatching(held);
    held.phase = Phase::Request;
    ServerConnection* connection = held.connection.get();
    const std::uint64_t id = held.id;
    pool_.enqueue([this, connection, id] {
        After after = After::Close;
        for (;;) {
            try {
                after = handler_(*connection);
            } catch (...) {
                after = After::Close;
            }
            if (after != After::Keep || stopping_ || !nextRequestArrived(*connection))
                break;
        }
        {
            std::lock_guard<std::mutex> lock(returnedMutex_);
            returned_.push_back({id, after, false, ServerConnection::Io::Done});
        }
        wake();
    });
}

bool ConnectionLoop::nextRequestArrived(ServerConnection& connection) const
{
    using Io = ServerConnection::Io;
    connection.compact();
    std::string& buffer = connection.buffer();
    if (buffer.empty() && !connection.hasPendingInput()) {
        pollfd ready{connection.socket(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(nextRequestWait.count())) <= 0 || !(ready.revents & POLLIN))
            return false;
    }
    while (buffer.size() < quickRequestBytes) {
        std::size_t got = 0;
        const Io io = connection.receive(quickRequestBytes - buffer.size(), &got);
        if (got == 0) {
            // The loop meets the end or the failure again when it reads.
            if (io != Io::WantRead)
                return false;
            break;
        }
    }
    bool malformed = false;
    const std::size_t end = RequestFraming::findHeadEnd(buffer, 0, malformed);
    if (malformed || end == 0 || end > settings_.limits.maxHeadBytes)
        return false;
    const std::size_t headBytes = RequestFraming::normaliseHead(buffer, end);
    const RequestFraming framing = RequestFraming::ofHead(buffer, headBytes, settings_.maxBodyBytes);
    const std::size_t bodyBytes = buffer.size() - headBytes;
    bool whole = false;
    switch (framing.body) {
    case RequestFraming::Body::None:
    case RequestFraming::Body::Refused:
        whole = true;
        break;
    case RequestFraming::Body::Length:
        whole = bodyBytes >= framing.length;
        break;
    case RequestFraming::Body::Chunked: {
        ChunkedBodyScanner chunks;
        chunks.scan(buffer.data() + headBytes, bodyBytes);
        whole = chunks.state() != ChunkedBodyScanner::State::More;
        break;
    }
    case RequestFraming::Body::UntilClose:
        break;
    }
    if (whole)
        connection.beginRequest(headBytes);
    return whole;
}

void ConnectionLoop::close(Held& held)
{
    if (held.registered)
        epoll_ctl(epoll_, EPOLL_CTL_DEL, held.connection->socket(), nullptr);
    if (held.timed)
        timers_.erase({held.timer, held.id});
    release(held);
    if (held.counted)
        peers_.release(held.peer);
    --open_;
    held_.erase(held.id);
}

ConnectionLoop::Clock::time_point ConnectionLoop::deadline(Held const& held) const
{
    auto const& limits = settings_.limits;
    const auto overCap = std::min(limits.overCapTimeout, limits.headerTimeout);
    switch (held.phase) {
    case Phase::Handshake:
        return held.accepted + (held.overCap ? overCap : limits.headerTimeout);
    case Phase::Head:
        if (held.overCap)
            return held.accepted + overCap;
        if (!held.headStarted)
            return held.firstRequest ? held.accepted + limits.headerTimeout : held.since + limits.idleTimeout;
        return std::min(held.headStart + limits.headerTimeout, held.lastByte + limits.readTimeout);
    case Phase::Body:
        return std::min(held.since + limits.bodyTimeout, held.lastByte + limits.readTimeout);
    case Phase::Refusing:
        return held.since + limits.writeTimeout;
    case Phase::Linger:
        return std::min(held.since + (held.overCap ? overCap : limits.lingerTimeout),
                        held.lastByte + limits.lingerIdle);
    case Phase::Handshaking:
    case Phase::Budget:
    case Phase::Request:
        break;
    }
    return Clock::time_point::max();
}

void ConnectionLoop::schedule(Held& held)
{
    const auto when = deadline(held);
    // Bytes that arrive move a deadline later; that is looked at when the earlier one
    // comes (expire), so most reads change no timer.
    if (held.timed && held.timer <= when)
        return;
    if (held.timed)
        timers_.erase({held.timer, held.id});
    held.timed = when != Clock::time_point::max();
    if (held.timed) {
        held.timer = when;
        timers_.insert({when, held.id});
    }
}

void ConnectionLoop::expire(Clock::time_point now)
{
    while (!timers_.empty() && timers_.begin()->first <= now) {
        const std::uint64_t id = timers_.begin()->second;
        timers_.erase(timers_.begin());
        Held* held = find(id);
        if (!held)
            continue;
        held->timed = false;
        const auto when = deadline(*held);
        if (when > now) {
            schedule(*held);
            continue;
        }
        onDeadline(*held);
    }
}

void ConnectionLoop::onDeadline(Held& held)
{
    switch (held.phase) {
    case Phase::Head:
        // Nothing of a request came: closed quietly. Part of one: refused.
        if (!held.headStarted) {
            close(held);
            return;
        }
        if (held.overCap)
            refuse(held, 503, "Too many connections.", "Retry-After: 5\r\n");
        else
            refuse(held, 408, "Request timeout.");
        advance(held);
        return;
    case Phase::Body:
        // The handler answers 408 for the body that did not arrive in time.
        held.connection->setBodyEnd(ServerConnection::Failure::TimedOut);
        dispatch(held);
        return;
    case Phase::Handshake:
    case Phase::Refusing:
    case Phase::Linger:
        held.connection->markBroken();
        close(held);
        return;
    case Phase::Handshaking:
    case Phase::Budget:
    case Phase::Request:
        return;
    }
}

bool ConnectionLoop::reserve(Held& held)
{
    const std::uint64_t need = held.framing.body == RequestFraming::Body::Length
                                   ? held.framing.length
                                   : static_cast<std::uint64_t>(settings_.limits.maxBodyWireBytes);
    // In line behind bodies already waiting; the first in line always fits.
    const bool first = budgetLine_.empty() || budgetLine_.front() == held.id;
    if (!first || (reserved_ > 0 && reserved_ + need > settings_.bodyBudget))
        return false;
    reserved_ += need;
    held.reserved = need;
    return true;
}

void ConnectionLoop::release(Held& held)
{
    reserved_ -= std::min(reserved_, held.reserved);
    held.reserved = 0;
}

void ConnectionLoop::admitWaiting()
{
    while (!budgetLine_.empty()) {
        Held* held = find(budgetLine_.front());
        if (!held || held->phase != Phase::Budget) {
            budgetLine_.pop_front();
            continue;
        }
        if (!reserve(*held))
            return;
        budgetLine_.pop_front();
        startBody(*held);
        advance(*held);
    }
}

} // namespace server
} // namespace vantor
