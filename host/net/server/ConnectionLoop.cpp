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

namespace vantor {
namespace server {

namespace {

constexpr std::uint64_t listeningId = 0;
constexpr std::uint64_t wakeId = 1;
// What one connection reads in a round at most: one fast peer does not hold up the
// others.
constexpr std::size_t roundBytes = 256 * 1024;
// After running out of descriptors, accepting waits this long.
constexpr std::chrono::milliseconds acceptPause{100};
// Accepting pauses while this many handshake steps per handshake thread wait or run.
constexpr std::size_t handshakesPerThread = 8;

std::size_t handshakeThreadCount()
{
    return std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
}

} // namespace

ConnectionLoop::ConnectionLoop(int listeningSocket, SSL_CTX* tls, Settings const& settings, Handler handler)
    : listening_(listeningSocket), tls_(tls), settings_(settings),
      requests_(settings.requestThreads, std::move(handler),
                [this](ConnectionReader& reader) {
                    {
                        std::lock_guard<std::mutex> lock(returnedMutex_);
                        returned_.push_back({reader.id(), false, ConnectionReader::Io::Done});
                    }
                    wake();
                },
                stopping_),
      handshakes_(handshakeThreadCount()), handshakeThreads_(handshakeThreadCount()),
      peers_(settings.connectionsPerPeer),
      // Room freed on a request thread (an answered request) lets the line move at once.
      budget_(settings.bodyBudget,
              [this] {
                  if (std::this_thread::get_id() != loopThread_.load())
                      wake();
              })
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
    // The loop ends once no connection is with a thread.
    thread_.join();
    handshakes_.shutdown();
    requests_.shutdown();
    {
        std::lock_guard<std::mutex> lock(returnedMutex_);
        returned_.clear();
    }
    for (auto& entry : entries_)
        if (entry.second.counted)
            peers_.release(entry.second.reader->peer());
    entries_.clear();
    timers_.clear();
    open_ = 0;
}

void ConnectionLoop::wake()
{
    const std::uint64_t one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0)
        return;
}

ConnectionLoop::Entry* ConnectionLoop::find(std::uint64_t id)
{
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

void ConnectionLoop::run()
{
    loopThread_ = std::this_thread::get_id();
    std::vector<epoll_event> events(256);
    bool stopped = false;
    for (;;) {
        if (stopping_ && !stopped) {
            stopped = true;
            epoll_ctl(epoll_, EPOLL_CTL_DEL, listening_, nullptr);
        }
        if (stopped && !closeForStop())
            break;
        ++round_;
        const auto now = Clock::now();
        long long waitMs = -1;
        if (!ready_.empty() || admitAgain_) {
            waitMs = 0;
        } else {
            auto next = timers_.empty() ? Clock::time_point::max() : timers_.begin()->first;
            next = std::min(next, budget_.wayDeadline());
            if (next != Clock::time_point::max())
                waitMs = std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1);
            // (Accepting is not resumed once stopping.)
            if (!stopped && !accepting_ && !handshakesFull_) {
                const long long untilAccept = std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(acceptAgain_ - now).count() + 1);
                waitMs = waitMs < 0 ? untilAccept : std::min(waitMs, untilAccept);
            }
        }
        const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                                     static_cast<int>(std::min<long long>(waitMs, 60000)));
        if (count < 0 && errno != EINTR) {
            qWarning().noquote() << QStringLiteral("HostServer: the connection loop failed: %1")
                                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        std::vector<std::uint64_t> again;
        again.swap(ready_);
        for (std::uint64_t id : again)
            if (Entry* entry = find(id))
                entry->queued = false;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t id = events[static_cast<std::size_t>(i)].data.u64;
            if (id == listeningId) {
                if (!stopped)
                    acceptAll();
            } else if (id == wakeId) {
                std::uint64_t value = 0;
                if (::read(wake_, &value, sizeof value) < 0 && errno != EAGAIN)
                    break;
                takeReturned();
            } else if (Entry* entry = find(id)) {
                onEvent(*entry, events[static_cast<std::size_t>(i)].events);
            }
        }
        for (std::uint64_t id : again)
            if (Entry* entry = find(id))
                advance(*entry);
        expire(Clock::now());
        checkWay();
        admitWaiting();
        if (!stopped)
            updateAccepting();
    }
    // Stopped (or failed): what waits for its peer closes; connections with a thread
    // are closed by stop() once the threads have ended.
    closeForStop();
}

bool ConnectionLoop::closeForStop()
{
    std::vector<std::uint64_t> waiting;
    bool withThreads = false;
    for (auto const& entry : entries_) {
        if (entry.second.away)
            withThreads = true;
        else
            waiting.push_back(entry.first);
    }
    for (std::uint64_t id : waiting) {
        Entry& entry = *find(id);
        // An answer being written gets what the socket takes now.
        entry.reader->finalWrite();
        close(entry);
    }
    ready_.clear();
    return withThreads;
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
                acceptAgain_ = Clock::now() + acceptPause;
                updateAccepting();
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
        const std::uint64_t id = nextId_++;
        std::unique_ptr<ServerConnection> connection(new ServerConnection(socket, ssl));
        const std::string peer = connection->peer();
        const bool counted = peers_.acquire(peer);
        if (!counted && peers_.reportRefusal(peer))
            qWarning().noquote() << QStringLiteral("HostServer: connection from %1 refused: the address holds %2 "
                                                   "connections, its cap (further refusals of it are not logged "
                                                   "for a minute)")
                                        .arg(QString::fromStdString(peer))
                                        .arg(peers_.cap());
        Entry& entry = entries_[id];
        entry.reader.reset(new ConnectionReader(std::move(connection), id, settings_.reader, &budget_, !counted));
        entry.counted = counted;
        ++open_;
        // A TLS handshake waits for the client's first message; plain HTTP reads at once.
        if (tls_)
            apply(entry, Next::Wait);
        else
            advance(entry);
    }
}

void ConnectionLoop::updateAccepting()
{
    const std::size_t most = handshakesPerThread * handshakeThreads_;
    // Paused when full, on again once half of them are done.
    if (handshaking_ >= most)
        handshakesFull_ = true;
    else if (handshaking_ <= most / 2)
        handshakesFull_ = false;
    const bool accept = !handshakesFull_ && Clock::now() >= acceptAgain_;
    if (accept == accepting_)
        return;
    epoll_event listen{};
    listen.events = accept ? std::uint32_t(EPOLLIN) : 0u;
    listen.data.u64 = listeningId;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, listening_, &listen);
    accepting_ = accept;
}

void ConnectionLoop::takeReturned()
{
    std::vector<Returned> returned;
    {
        std::lock_guard<std::mutex> lock(returnedMutex_);
        returned.swap(returned_);
    }
    for (auto const& item : returned)
        giveBack(item);
}

void ConnectionLoop::giveBack(Returned const& returned)
{
    Entry* found = find(returned.id);
    if (!found)
        return;
    Entry& entry = *found;
    entry.away = false;
    ConnectionReader& reader = *entry.reader;
    if (returned.handshake) {
        --handshaking_;
        if (stopping_) {
            reader.connection().markBroken();
            close(entry);
            return;
        }
        apply(entry, reader.handshakeStepped(returned.io, shareOf(entry)));
        return;
    }
    if (stopping_) {
        // The answer gets what the socket takes now.
        reader.finalWrite();
        close(entry);
        return;
    }
    advance(entry);
}

void ConnectionLoop::onEvent(Entry& entry, std::uint32_t events)
{
    ConnectionReader& reader = *entry.reader;
    if (entry.away)
        return;
    switch (reader.phase()) {
    case Phase::Room:
        // Not read while it waits for room; a client that went away leaves the line.
        if (events & (EPOLLHUP | EPOLLERR)) {
            reader.connection().markBroken();
            close(entry);
        } else if (events & EPOLLRDHUP) {
            if (reader.peerClosedInLine())
                close(entry);
            else
                watch(entry, reader.events());
        } else if (events & EPOLLIN) {
            reader.bytesInLine();
        }
        return;
    default:
        advance(entry);
    }
}

std::size_t& ConnectionLoop::shareOf(Entry& entry)
{
    if (entry.round != round_) {
        entry.round = round_;
        entry.share = roundBytes;
    }
    return entry.share;
}

void ConnectionLoop::advance(Entry& entry)
{
    if (entry.away)
        return;
    apply(entry, entry.reader->advance(shareOf(entry)));
}

void ConnectionLoop::apply(Entry& entry, Next next)
{
    switch (next) {
    case Next::Wait:
    case Next::Room:
        watch(entry, entry.reader->events());
        schedule(entry);
        return;
    case Next::Later:
        // Its share of this round is used up: on in the next.
        if (!entry.queued) {
            entry.queued = true;
            ready_.push_back(entry.reader->id());
        }
        schedule(entry);
        return;
    case Next::Handshake:
        handOverHandshake(entry);
        return;
    case Next::Dispatch:
        stopWatching(entry);
        entry.away = true;
        requests_.serve(*entry.reader);
        return;
    case Next::Close:
        close(entry);
        return;
    }
}

void ConnectionLoop::checkWay()
{
    const auto now = Clock::now();
    if (now < budget_.wayDeadline())
        return;
    // (A holder with a thread has its body whole: it is not checked.)
    Entry* holder = find(budget_.wayHolder());
    if (!holder || holder->away)
        return;
    switch (budget_.checkWay(now, holder->reader->connection().arrivedBytes())) {
    case BodyBudget::Way::Kept:
    case BodyBudget::Way::GivenBack:
        // (The next in line is given the way by admitWaiting.)
        return;
    case BodyBudget::Way::TooSlow:
        // (It keeps the way until its answer.)
        apply(*holder, holder->reader->endBody());
        return;
    }
}

void ConnectionLoop::admitWaiting()
{
    admitAgain_ = false;
    const std::vector<std::uint64_t> admitted = budget_.admit(Clock::now());
    const std::uint64_t way = budget_.wayHolder();
    for (std::uint64_t id : admitted) {
        if (Entry* entry = find(id)) {
            // What had arrived shows nothing of how its body arrives now.
            if (id == way)
                budget_.wayStarts(entry->reader->connection().arrivedBytes(),
                                  entry->reader->connection().roundTrip());
            apply(*entry, entry->reader->resume(shareOf(*entry)));
        }
    }
    // Those admitted may have taken the room and joined the line again: it is looked at
    // again in the next round (which then does not wait), so that the way past the
    // budget is given when nobody else can read.
    admitAgain_ = !admitted.empty();
}

void ConnectionLoop::handOverHandshake(Entry& entry)
{
    stopWatching(entry);
    entry.away = true;
    ++handshaking_;
    ConnectionReader* reader = entry.reader.get();
    handshakes_.enqueue([this, reader] {
        const auto io = stopping_ ? ConnectionReader::Io::Broken : reader->stepHandshake();
        {
            std::lock_guard<std::mutex> lock(returnedMutex_);
            returned_.push_back({reader->id(), true, io});
        }
        wake();
    });
    updateAccepting();
}

void ConnectionLoop::watch(Entry& entry, std::uint32_t events)
{
    if (entry.registered && entry.events == events)
        return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = entry.reader->id();
    const int socket = entry.reader->connection().socket();
    if (epoll_ctl(epoll_, entry.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &event) == 0) {
        entry.registered = true;
        entry.events = events;
    }
}

void ConnectionLoop::stopWatching(Entry& entry)
{
    if (entry.registered) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, entry.reader->connection().socket(), nullptr);
        entry.registered = false;
        entry.events = 0;
    }
    if (entry.timed) {
        timers_.erase({entry.timer, entry.reader->id()});
        entry.timed = false;
    }
}

void ConnectionLoop::close(Entry& entry)
{
    stopWatching(entry);
    entry.reader->releaseRoom();
    if (entry.counted)
        peers_.release(entry.reader->peer());
    --open_;
    entries_.erase(entry.reader->id());
}

void ConnectionLoop::schedule(Entry& entry)
{
    const auto when = entry.reader->deadline();
    // Bytes that arrive move a deadline later; that is looked at when the earlier one
    // comes (expire), so most reads change no timer.
    if (entry.timed && entry.timer <= when)
        return;
    if (entry.timed)
        timers_.erase({entry.timer, entry.reader->id()});
    entry.timed = when != Clock::time_point::max();
    if (entry.timed) {
        entry.timer = when;
        timers_.insert({when, entry.reader->id()});
    }
}

void ConnectionLoop::expire(Clock::time_point now)
{
    while (!timers_.empty() && timers_.begin()->first <= now) {
        const std::uint64_t id = timers_.begin()->second;
        timers_.erase(timers_.begin());
        Entry* entry = find(id);
        if (!entry)
            continue;
        entry->timed = false;
        if (entry->away)
            continue;
        if (entry->reader->deadline() > now) {
            schedule(*entry);
            continue;
        }
        apply(*entry, entry->reader->onDeadline(shareOf(*entry)));
    }
}

} // namespace server
} // namespace vantor
