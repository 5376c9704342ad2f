#include "host/net/server/ConnectionReader.h"

#include "host/net/server/BodyBudget.h"

#include <poll.h>
#include <sys/epoll.h>

#include <algorithm>

namespace vantor {
namespace server {

namespace {

// Read in pieces of an input block at most (the round's share ends a connection's turn).
constexpr std::size_t readPiece = InputBuffer::blockBytes;
// An answer is written whole within the write time-out plus a second for each this many
// bytes of it (besides a time-out between the writes that take some of it).
constexpr std::size_t minWriteBytesPerSecond = 4096;

std::uint32_t eventsFor(ConnectionReader::Io io)
{
    return io == ConnectionReader::Io::WantWrite ? std::uint32_t(EPOLLOUT) : std::uint32_t(EPOLLIN);
}

} // namespace

ConnectionReader::ConnectionReader(std::unique_ptr<ServerConnection> connection, std::uint64_t id,
                                   Settings const& settings, BodyBudget* budget, bool overCap)
    : connection_(std::move(connection)), id_(id), settings_(settings), budget_(budget), overCap_(overCap),
      accepted_(Clock::now())
{
    since_ = headStart_ = lastByte_ = accepted_;
    // A TLS handshake begins with the client's first message.
    if (!connection_->ssl())
        startHead();
}

// ---- The loop's side

ConnectionReader::Next ConnectionReader::advance(std::size_t& share)
{
    for (;;) {
        // An interim answer queued while a body is read.
        if (phase_ == Phase::Body && connection_->hasOutput() && connection_->flush() == Io::Broken) {
            phase_ = Phase::Closed;
            return Next::Close;
        }
        const Phase before = phase_;
        Next next = Next::Wait;
        switch (phase_) {
        case Phase::Handshake:
            phase_ = Phase::Handshaking;
            return Next::Handshake;
        case Phase::Head:
            next = readHead(share);
            break;
        case Phase::Body:
            next = readBody(share);
            break;
        case Phase::Answer:
        case Phase::Refusing:
            next = write();
            break;
        case Phase::Linger:
            return linger(share);
        case Phase::Closed:
            return Next::Close;
        case Phase::Room:
            return Next::Room;
        case Phase::Handshaking:
        case Phase::Request:
            return Next::Wait;
        }
        // Waiting in the same phase waits for the peer; a new phase goes on.
        if (next != Next::Wait || phase_ == before)
            return next;
    }
}

ConnectionReader::Next ConnectionReader::readHead(std::size_t& share)
{
    for (;;) {
        const Parsed parsed = parse();
        if (parsed == Parsed::Whole)
            return handOn();
        if (parsed == Parsed::Refused || phase_ != Phase::Head)
            return Next::Wait;
        std::size_t got = 0;
        Io io = Io::Done;
        if (!receive(readPiece, share, &io, &got))
            return Next::Later;
        if (got > 0) {
            headBytesArrived();
            continue;
        }
        // The peer ended or broke the connection between requests or within a head.
        return waitFor(io);
    }
}

ConnectionReader::Next ConnectionReader::readBody(std::size_t& share)
{
    using Body = RequestFraming::Body;
    for (;;) {
        if (parse() == Parsed::Whole)
            return handOn();
        const std::size_t room = bodyRoom();
        if (room == 0) {
            phase_ = Phase::Room;
            budget_->wait(id_, peer(), wanted_, bodyLeft());
            budget_->bytesWaiting(id_, bytesWaitInLine());
            return Next::Room;
        }
        std::size_t got = 0;
        Io io = Io::Done;
        if (!receive(room, share, &io, &got))
            return Next::Later;
        if (got > 0)
            continue;
        if (io == Io::Closed) {
            // The end of a body that runs until the close; for any other, a body cut
            // short, which the handler refuses.
            if (framing_.body != Body::UntilClose)
                connection_->setBodyEnd(ServerConnection::Failure::Closed);
            return handOn();
        }
        return waitFor(io);
    }
}

ConnectionReader::Next ConnectionReader::write()
{
    const std::size_t before = connection_->outputBytes();
    const Io io = connection_->flush();
    if (connection_->outputBytes() < before)
        lastWrite_ = Clock::now();
    if (io == Io::Done) {
        if (phase_ == Phase::Answer) {
            afterAnswer();
        } else {
            // A refusal: what follows is read and dropped before the close.
            connection_->sendCloseAlert();
            startLinger(connection_->dropRestOfRequest());
        }
        return Next::Wait;
    }
    return waitFor(io);
}

ConnectionReader::Next ConnectionReader::linger(std::size_t& share)
{
    auto const& limits = settings_.limits;
    for (;;) {
        if (lingerLeft_ == 0 || lingered_ >= limits.maxLingerBytes) {
            phase_ = Phase::Closed;
            return Next::Close;
        }
        std::size_t wanted = limits.maxLingerBytes - lingered_;
        if (lingerLeft_ > 0)
            wanted = std::min<std::size_t>(wanted, static_cast<std::size_t>(lingerLeft_));
        std::size_t got = 0;
        Io io = Io::Done;
        if (!receive(wanted, share, &io, &got, false))
            return Next::Later;
        if (got > 0) {
            lingered_ += got;
            if (lingerLeft_ > 0)
                lingerLeft_ -= static_cast<long long>(got);
            continue;
        }
        return waitFor(io);
    }
}

std::uint32_t ConnectionReader::events() const
{
    switch (phase_) {
    case Phase::Handshake:
    case Phase::Head:
    case Phase::Linger:
    case Phase::Answer:
    case Phase::Refusing:
        return eventsFor(waitingFor_);
    case Phase::Body:
        return eventsFor(waitingFor_) | (connection_->hasOutput() ? std::uint32_t(EPOLLOUT) : 0u);
    case Phase::Room:
        // Not read while it waits: a client that goes away is noticed, and so are bytes
        // that arrive (edge-triggered: once each time).
        return std::uint32_t(EPOLLIN | EPOLLET) | (closeSeen_ ? 0u : std::uint32_t(EPOLLRDHUP));
    case Phase::Handshaking:
    case Phase::Request:
    case Phase::Closed:
        break;
    }
    return 0;
}

ConnectionReader::Clock::time_point ConnectionReader::deadline() const
{
    auto const& limits = settings_.limits;
    const auto overCap = std::min(limits.overCapTimeout, limits.headerTimeout);
    switch (phase_) {
    case Phase::Handshake:
    case Phase::Handshaking:
        return accepted_ + (overCap_ ? overCap : limits.headerTimeout);
    case Phase::Head:
        if (overCap_)
            return accepted_ + overCap;
        if (!headStarted_)
            return firstRequest_ ? accepted_ + limits.headerTimeout : since_ + limits.idleTimeout;
        return std::min(headStart_ + limits.headerTimeout, lastByte_ + limits.readTimeout);
    case Phase::Body:
        return std::min(since_ + limits.bodyTimeout, lastByte_ + limits.readTimeout);
    case Phase::Room:
        return since_ + limits.bodyTimeout;
    case Phase::Answer:
    case Phase::Refusing: {
        // The peer takes some of the answer within each write time-out, and the whole
        // of it at a least rate.
        const auto whole = std::chrono::milliseconds(answerBytes_ * 1000 / minWriteBytesPerSecond);
        return std::min(lastWrite_ + limits.writeTimeout, since_ + limits.writeTimeout + whole);
    }
    case Phase::Linger:
        return std::min(since_ + (overCap_ ? overCap : limits.lingerTimeout), lastByte_ + limits.lingerIdle);
    case Phase::Request:
    case Phase::Closed:
        break;
    }
    return Clock::time_point::max();
}

ConnectionReader::Next ConnectionReader::onDeadline(std::size_t& share)
{
    switch (phase_) {
    case Phase::Head:
        // Nothing of a request came: closed quietly. Part of one: refused.
        if (!headStarted_)
            break;
        if (overCap_)
            refuse(503, "Too many connections.", "Retry-After: 5\r\n");
        else
            refuse(408, "Request timeout.");
        return advance(share);
    case Phase::Room:
        budget_->leave(id_);
        [[fallthrough]];
    case Phase::Body:
        // The handler answers 408 for the body that did not arrive in time.
        connection_->setBodyEnd(ServerConnection::Failure::TimedOut);
        return handOn();
    case Phase::Handshake:
    case Phase::Handshaking:
    case Phase::Answer:
    case Phase::Refusing:
    case Phase::Linger:
        connection_->markBroken();
        break;
    case Phase::Request:
    case Phase::Closed:
        return Next::Wait;
    }
    phase_ = Phase::Closed;
    return Next::Close;
}

ConnectionReader::Next ConnectionReader::handshakeStepped(Io io, std::size_t& share)
{
    phase_ = Phase::Handshake;
    if (Clock::now() >= deadline() || io == Io::Broken || io == Io::Closed) {
        connection_->markBroken();
        phase_ = Phase::Closed;
        return Next::Close;
    }
    if (io != Io::Done)
        return waitFor(io);
    startHead();
    return advance(share);
}

ConnectionReader::Next ConnectionReader::resume(std::size_t& share)
{
    phase_ = Phase::Body;
    lastByte_ = Clock::now();
    return advance(share);
}

bool ConnectionReader::peerClosedInLine()
{
    closeSeen_ = true;
    // A client that has only ended its sending may have sent its request whole: it keeps
    // its place while what it sent may hold the rest of the body (its body time-out
    // bounds the wait). A body that runs until the close ends there.
    if (bodyMayBeWhole(connection_->unreadBytes())) {
        budget_->bytesWaiting(id_, true);
        return false;
    }
    budget_->leave(id_);
    phase_ = Phase::Closed;
    return true;
}

void ConnectionReader::bytesInLine()
{
    if (phase_ == Phase::Room && budget_)
        budget_->bytesWaiting(id_, bytesWaitInLine());
}

bool ConnectionReader::bytesWaitInLine() const
{
    // A read's piece of the body, or its rest, or all there is.
    const std::size_t unread = connection_->unreadBytes();
    return unread >= readPiece || bodyMayBeWhole(unread);
}

std::uint64_t ConnectionReader::bodyLeft() const
{
    if (framing_.body != RequestFraming::Body::Length)
        return UINT64_MAX;
    return framing_.length - std::min<std::uint64_t>(framing_.length, bodyBytes());
}

bool ConnectionReader::bodyMayBeWhole(std::size_t unread) const
{
    // (The bytes waiting are the wire's: for TLS a little more than what they carry.)
    if (framing_.body == RequestFraming::Body::Length)
        return unread >= bodyLeft();
    // A body of another kind is seen whole only once its client ended its sending: what
    // waits is all there is.
    return closeSeen_ && (framing_.body == RequestFraming::Body::UntilClose || unread > 0);
}

ConnectionReader::Next ConnectionReader::endBody()
{
    if (phase_ != Phase::Body)
        return Next::Wait;
    // The handler answers 408 for the body that did not arrive in time.
    connection_->setBodyEnd(ServerConnection::Failure::TimedOut);
    return handOn();
}

void ConnectionReader::releaseRoom()
{
    if (budget_)
        budget_->release(id_);
}

void ConnectionReader::finalWrite()
{
    if (phase_ != Phase::Answer && phase_ != Phase::Refusing && !connection_->hasOutput())
        return;
    if (connection_->flush() != Io::Done)
        connection_->markBroken();
}

void ConnectionReader::holdRoom()
{
    if (budget_)
        budget_->hold(id_, peer(), connection_->input().size(), large_);
}

std::size_t ConnectionReader::bodyRoom()
{
    using Body = RequestFraming::Body;
    const std::size_t body = bodyBytes();
    std::size_t wanted = readPiece;
    if (framing_.body == Body::Length)
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, framing_.length - body));
    else
        wanted = std::min(wanted, settings_.limits.maxBodyWireBytes - body);
    // A body sent without a length is small until it passes a small body's size.
    if (body >= BodyBudget::smallBody)
        large_ = true;
    if (!large_)
        wanted = std::min<std::size_t>(wanted, BodyBudget::smallBody - body);
    wanted_ = wanted;
    holdRoom();
    return budget_ ? static_cast<std::size_t>(budget_->room(id_, peer(), wanted, large_)) : wanted;
}

// ---- A handshake thread's side

ConnectionReader::Io ConnectionReader::stepHandshake()
{
    // A step whose time is up is not computed: the connection is let go.
    if (Clock::now() >= deadline())
        return Io::Broken;
    return connection_->handshake();
}

// ---- A request thread's side

void ConnectionReader::answered(After after)
{
    // What the handler left unread of a request that is not followed by another is
    // dropped now, not after the answer: bytes in memory stay counted until freed.
    if (after != After::Keep) {
        restLeft_ = connection_->dropRestOfRequest();
        connection_->compact();
    }
    // The request's bytes were handed on; what stays (a request sent right behind it)
    // is held.
    releaseRoom();
    if (budget_ && !connection_->input().empty())
        budget_->hold(id_, peer(), connection_->input().size(), false);
    after_ = after;
    phase_ = Phase::Answer;
    since_ = lastWrite_ = Clock::now();
    answerBytes_ = connection_->outputBytes();
}

bool ConnectionReader::writeAnswer()
{
    // Written whole: the phase has moved on (to the next request, the linger or the close).
    return write() == Next::Wait && phase_ != Phase::Answer;
}

bool ConnectionReader::nextRequestArrived(std::chrono::milliseconds wait, std::size_t maxBytes)
{
    if (phase_ != Phase::Head)
        return false;
    InputBuffer& input = connection_->input();
    if (input.empty() && !connection_->hasPendingInput()) {
        pollfd ready{connection_->socket(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0 || !(ready.revents & POLLIN))
            return false;
    }
    // Read a piece at a time, only as far as the request goes; a body only within the
    // budget (without room it waits in the loop).
    for (;;) {
        const Parsed parsed = parse();
        if (parsed == Parsed::Whole) {
            handOn();
            return true;
        }
        if (parsed == Parsed::Refused || input.size() >= maxBytes)
            return false;
        const std::size_t wanted = phase_ == Phase::Body ? bodyRoom() : readPiece;
        if (wanted == 0)
            return false;
        std::size_t share = maxBytes - input.size();
        std::size_t got = 0;
        Io io = Io::Done;
        receive(wanted, share, &io, &got);
        if (got == 0)
            return false; // waits (or meets the end or failure) in the loop
        headBytesArrived();
    }
}

void ConnectionReader::afterAnswer()
{
    switch (after_) {
    case After::Keep:
        connection_->compact();
        firstRequest_ = false;
        startHead();
        // A request sent right behind the last one is held.
        if (headStarted_)
            holdRoom();
        return;
    case After::Linger:
        // (The rest of the request in memory was dropped when it was answered.)
        connection_->sendCloseAlert();
        startLinger(restLeft_);
        return;
    case After::Close:
        phase_ = Phase::Closed;
        return;
    }
}

// ---- The one check of what has arrived

ConnectionReader::Parsed ConnectionReader::parse()
{
    if (phase_ == Phase::Head) {
        const Parsed parsed = parseHead();
        if (parsed != Parsed::More || phase_ != Phase::Body)
            return parsed;
    }
    return phase_ == Phase::Body ? parseBody() : Parsed::More;
}

ConnectionReader::Parsed ConnectionReader::parseHead()
{
    InputBuffer& input = connection_->input();
    if (input.empty())
        return Parsed::More;
    auto const& limits = settings_.limits;
    // A head is small (it is refused past its limit): it is read in one piece.
    std::string& buffer = input.front(limits.maxHeadBytes + 1);
    bool malformed = false;
    const std::size_t end = RequestFraming::findHeadEnd(buffer, searched_, malformed);
    if (overCap_ && (malformed || end > 0 || buffer.size() > limits.maxHeadBytes)) {
        refuse(503, "Too many connections.", "Retry-After: 5\r\n");
        return Parsed::Refused;
    }
    if (malformed) {
        refuse(400, "Bad request: invalid line end.");
        return Parsed::Refused;
    }
    if (end > limits.maxHeadBytes || (end == 0 && buffer.size() > limits.maxHeadBytes)) {
        refuse(431, "Request header fields too large.");
        return Parsed::Refused;
    }
    if (end == 0) {
        searched_ = RequestFraming::resumePoint(buffer);
        return Parsed::More;
    }
    headBytes_ = RequestFraming::normaliseHead(buffer, end);
    connection_->beginRequest(headBytes_);
    framing_ = RequestFraming::ofHead(buffer, headBytes_, settings_.maxBodyBytes);
    if (framing_.body == RequestFraming::Body::None || framing_.body == RequestFraming::Body::Refused)
        return Parsed::Whole;
    startBody();
    return Parsed::More;
}

ConnectionReader::Parsed ConnectionReader::parseBody()
{
    using Body = RequestFraming::Body;
    InputBuffer& input = connection_->input();
    const auto failed = [this, &input](ServerConnection::Failure failure) {
        // Refused without the rest; what arrived of it is not kept for the handler.
        connection_->setBodyEnd(failure);
        input.truncate(headBytes_);
        return Parsed::Whole;
    };
    const auto tooLarge = [&failed] { return failed(ServerConnection::Failure::TooLarge); };
    const std::size_t body = bodyBytes();
    if (framing_.body == Body::Chunked && scanned_ < body) {
        input.visit(headBytes_ + scanned_, [this](const char* data, std::size_t size) {
            if (chunks_.state() == ChunkedBodyScanner::State::More)
                scanned_ += chunks_.scan(data, size);
        });
        // Chunks the library might read otherwise: it gets none of them.
        if (chunks_.state() == ChunkedBodyScanner::State::Invalid)
            return failed(ServerConnection::Failure::Malformed);
        if (chunks_.state() == ChunkedBodyScanner::State::Done)
            return Parsed::Whole;
        if (chunks_.dataBytes() > settings_.maxBodyBytes)
            return tooLarge();
    }
    if (framing_.body == Body::Length)
        return body >= framing_.length ? Parsed::Whole : Parsed::More;
    if (body >= settings_.limits.maxBodyWireBytes)
        return tooLarge();
    return Parsed::More;
}

// ---- Phases

void ConnectionReader::startHead()
{
    phase_ = Phase::Head;
    large_ = false;
    waitingFor_ = Io::WantRead;
    searched_ = 0;
    headBytes_ = 0;
    since_ = Clock::now();
    // Bytes already here (a request sent right behind the last one) start the head.
    headStarted_ = !connection_->input().empty();
    headStart_ = firstRequest_ ? accepted_ : since_;
    lastByte_ = since_;
}

void ConnectionReader::startBody()
{
    phase_ = Phase::Body;
    waitingFor_ = Io::WantRead;
    since_ = lastByte_ = Clock::now();
    chunks_ = ChunkedBodyScanner();
    scanned_ = 0;
    closeSeen_ = false;
    large_ = framing_.body == RequestFraming::Body::Length && framing_.length > BodyBudget::smallBody;
    if (framing_.expectsContinue)
        connection_->queueContinue();
}

void ConnectionReader::startLinger(long long left)
{
    phase_ = Phase::Linger;
    waitingFor_ = Io::WantRead;
    lingerLeft_ = left;
    lingered_ = 0;
    since_ = lastByte_ = Clock::now();
}

void ConnectionReader::refuse(int status, std::string const& text, std::string const& extraHeaders)
{
    // Everything received of the refused request is dropped (and gives back its room);
    // the rest is read until the peer stops sending.
    releaseRoom();
    connection_->beginRequest(0);
    connection_->dropRestOfRequest();
    connection_->compact();
    connection_->queueRefusal(status, text, extraHeaders);
    phase_ = Phase::Refusing;
    waitingFor_ = Io::WantWrite;
    since_ = lastWrite_ = Clock::now();
    answerBytes_ = connection_->outputBytes();
}

std::size_t ConnectionReader::bodyBytes() const
{
    const std::size_t size = connection_->input().size();
    return size > headBytes_ ? size - headBytes_ : 0;
}

bool ConnectionReader::receive(std::size_t wanted, std::size_t& share, Io* io, std::size_t* got, bool keep)
{
    if (share == 0)
        return false;
    *io = keep ? connection_->receive(std::min(wanted, share), got)
               : connection_->discard(std::min(wanted, share), got);
    if (*got > 0) {
        share -= std::min(share, *got);
        lastByte_ = Clock::now();
        if (keep)
            holdRoom();
    }
    return true;
}

ConnectionReader::Next ConnectionReader::waitFor(Io io)
{
    if (io != Io::WantRead && io != Io::WantWrite) {
        phase_ = Phase::Closed;
        return Next::Close;
    }
    waitingFor_ = io;
    return Next::Wait;
}

ConnectionReader::Next ConnectionReader::handOn()
{
    holdRoom();
    if (budget_)
        budget_->arrived(id_);
    phase_ = Phase::Request;
    return Next::Dispatch;
}

void ConnectionReader::headBytesArrived()
{
    if (!headStarted_) {
        headStarted_ = true;
        headStart_ = firstRequest_ ? accepted_ : lastByte_;
    }
}

} // namespace server
} // namespace vantor
