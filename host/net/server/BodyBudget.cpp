#include "host/net/server/BodyBudget.h"

#include <algorithm>

namespace vantor {
namespace server {

namespace {

std::uint64_t less(std::uint64_t from, std::uint64_t take)
{
    return from > take ? from - take : 0;
}

} // namespace

BodyBudget::BodyBudget(std::uint64_t total, std::function<void()> roomMade)
    : total_(total), roomMade_(std::move(roomMade)), largeLimit_(total - total / 4), smallShare_(total / 8)
{
}

void BodyBudget::madeRoom()
{
    changed_ = true;
    if (roomMade_ && !line_.empty())
        roomMade_();
}

std::uint64_t BodyBudget::held() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

std::uint64_t BodyBudget::heldBy(std::string const& address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = addresses_.find(address);
    return it == addresses_.end() ? 0 : it->second.bytes;
}

BodyBudget::Connection& BodyBudget::connection(std::uint64_t id, std::string const& address)
{
    auto found = connections_.find(id);
    if (found != connections_.end())
        return found->second;
    Connection& added = connections_[id];
    auto place = addresses_.try_emplace(address).first;
    added.address = &place->second;
    added.addressName = &place->first;
    ++added.address->connections;
    return added;
}

void BodyBudget::forget(std::uint64_t id)
{
    auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    // What it took past the budget goes with it.
    pastBudget_ -= found->second.pastBudget;
    if (--found->second.address->connections == 0)
        addresses_.erase(addresses_.find(*found->second.addressName));
    connections_.erase(found);
}

std::uint64_t BodyBudget::countedSmall(std::uint64_t small) const
{
    return std::min(small, smallShare_);
}

bool BodyBudget::othersWait(Address const& address) const
{
    return line_.size() > address.waiting;
}

bool BodyBudget::overShare(Address const& address) const
{
    return othersWait(address) && address.bytes >= total_ / 2;
}

bool BodyBudget::withinShare(Connection const& waiting) const
{
    return !overShare(*waiting.address) && (waiting.large || waiting.address->small < smallShare_);
}

std::uint64_t BodyBudget::room(std::uint64_t id, std::string const& address, std::uint64_t wanted, bool large) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = addresses_.find(address);
    return roomLocked(id, found == addresses_.end() ? nullptr : &found->second, wanted, large, Promised());
}

std::uint64_t BodyBudget::roomLocked(std::uint64_t id, Address const* address, std::uint64_t wanted, bool large,
                                     Promised const& promised) const
{
    static const Address none;
    Address const& own = address ? *address : none;
    if (wanted == 0)
        return 0;
    if (id == way_)
        return wanted;
    if (overShare(own))
        return 0;
    // (Room given to others in the same pass counts as taken.)
    const std::uint64_t largeHeld = largeHeld_ + promised.large;
    const std::uint64_t smallCounted = smallCounted_ + promised.small;
    std::uint64_t free = 0;
    if (large) {
        // Within the large bodies' three quarters (and the whole).
        free = std::min(less(largeLimit_, largeHeld), less(total_, largeHeld + smallCounted));
    } else {
        // Within what large bodies leave, at least the quarter, and the address's share
        // of it.
        free = std::min(less(total_, std::min(largeHeld, largeLimit_) + smallCounted), less(smallShare_, own.small));
    }
    std::uint64_t granted = std::min(wanted, free);
    // Within the address's share while others wait.
    if (othersWait(own))
        granted = std::min(granted, less(total_ / 2, own.bytes));
    return granted;
}

void BodyBudget::account(Connection& held, std::uint64_t bytes, bool large)
{
    Address& own = *held.address;
    // Fewer bytes, or a body turning large (it leaves the small bodies' room), may let a
    // connection in line read.
    if (bytes < held.bytes || (large && !held.large && held.bytes > 0))
        madeRoom();
    held_ = held_ - held.bytes + bytes;
    own.bytes = own.bytes - held.bytes + bytes;
    smallCounted_ -= countedSmall(own.small);
    if (held.large)
        largeHeld_ -= held.bytes;
    else
        own.small -= held.bytes;
    if (large)
        largeHeld_ += bytes;
    else
        own.small += bytes;
    smallCounted_ += countedSmall(own.small);
    held.bytes = bytes;
    held.large = large;
}

void BodyBudget::hold(std::uint64_t id, std::string const& address, std::uint64_t bytes, bool large)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes == 0 && connections_.find(id) == connections_.end())
        return;
    Connection& held = connection(id, address);
    account(held, bytes, large);
    if (bytes == 0 && !held.waiting && id != way_)
        forget(id);
}

void BodyBudget::arrived(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (id == way_)
        wayArrived_ = true;
}

void BodyBudget::release(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (way_ == id) {
        way_ = 0;
        wayArrived_ = false;
        madeRoom();
    }
    auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& held = found->second;
    account(held, 0, held.large);
    if (held.waiting)
        leaveLocked(held);
    forget(id);
    madeRoom();
}

void BodyBudget::wait(std::uint64_t id, std::string const& address, std::uint64_t wanted, std::uint64_t rest)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Connection& waiting = connection(id, address);
    waiting.wanted = std::max<std::uint64_t>(1, wanted);
    waiting.rest = rest;
    if (waiting.waiting)
        return;
    waiting.waiting = true;
    waiting.ready = false;
    waiting.place = line_.insert(line_.end(), id);
    ++waiting.address->waiting;
    // Nobody has the way past the budget: the line is looked at.
    if (way_ == 0)
        changed_ = true;
}

void BodyBudget::bytesWaiting(std::uint64_t id, bool waiting)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(id);
    if (found == connections_.end() || !found->second.waiting || found->second.ready == waiting)
        return;
    found->second.ready = waiting;
    if (waiting)
        ++readyWaiting_;
    else
        --readyWaiting_;
    // Nobody has the way past the budget: it may go to this one.
    if (waiting && way_ == 0)
        changed_ = true;
}

void BodyBudget::leaveLocked(Connection& connection)
{
    line_.erase(connection.place);
    if (connection.ready)
        --readyWaiting_;
    connection.ready = false;
    connection.waiting = false;
    --connection.address->waiting;
    // Another address may be within its share again.
    changed_ = true;
}

void BodyBudget::leave(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(id);
    if (found == connections_.end() || !found->second.waiting)
        return;
    leaveLocked(found->second);
    if (found->second.bytes == 0 && id != way_)
        forget(id);
}

bool BodyBudget::isWaiting(std::uint64_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(id);
    return found != connections_.end() && found->second.waiting;
}

std::size_t BodyBudget::waitingCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return line_.size();
}

std::vector<std::uint64_t> BodyBudget::admit(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint64_t> admitted;
    if (line_.empty() || (!changed_ && way_ != 0))
        return admitted;
    changed_ = false;
    // One pass: those the room takes leave the line, each counted as taking what it
    // wants. Of those left, the one to take the way past the budget if nobody has it:
    // of those whose bytes wait within their share the one with the least left to read,
    // else the first within its share, else of those whose bytes wait the one with the
    // least left, else the first.
    Promised promised;
    enum { ReadyWithinShare, WithinShare, Ready, First, Kinds };
    std::uint64_t candidates[Kinds] = {};
    std::uint64_t rests[Kinds] = {};
    for (auto place = line_.begin(); place != line_.end();) {
        const std::uint64_t id = *place++;
        Connection& waiting = connections_.at(id);
        const std::uint64_t granted = roomLocked(id, waiting.address, waiting.wanted, waiting.large, promised);
        if (granted > 0) {
            (waiting.large ? promised.large : promised.small) += granted;
            leaveLocked(waiting);
            admitted.push_back(id);
            continue;
        }
        const bool within = withinShare(waiting);
        const int kinds[] = {waiting.ready && within ? ReadyWithinShare : Kinds, within ? WithinShare : Kinds,
                             waiting.ready ? Ready : Kinds, First};
        for (int kind : kinds) {
            if (kind == Kinds)
                continue;
            const bool least = kind == ReadyWithinShare || kind == Ready;
            if (candidates[kind] == 0 || (least && waiting.rest < rests[kind])) {
                candidates[kind] = id;
                rests[kind] = waiting.rest;
            }
        }
    }
    // Those admitted left the line, which may lift another's share: looked at again.
    changed_ = !admitted.empty();
    if (way_ == 0 && candidates[First] != 0) {
        for (std::uint64_t candidate : candidates) {
            if (candidate != 0) {
                way_ = candidate;
                break;
            }
        }
        Connection& holder = connections_.at(way_);
        leaveLocked(holder);
        wayArrived_ = false;
        wayStartBytes_ = holder.bytes;
        wayWindowStart_ = wayPaceStart_ = now;
        wayWindowEnd_ = now + wayWindow;
        wayWindowArrived_ = wayPaceArrived_ = wayLookArrived_ = 0;
        wayLookSpan_ = wayLook;
        wayLookAt_ = now + wayLookSpan_;
        admitted.push_back(way_);
    }
    return admitted;
}

std::uint64_t BodyBudget::wayHolder() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return way_;
}

void BodyBudget::wayStarts(std::uint64_t arrived, std::chrono::milliseconds roundTrip)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (way_ == 0)
        return;
    const auto trip = std::min(std::max(roundTrip, std::chrono::milliseconds(0)), wayRoundTrip);
    wayWindowArrived_ = wayPaceArrived_ = wayLookArrived_ = arrived;
    wayWindowEnd_ = wayWindowStart_ + wayWindow + trip;
    wayLookSpan_ = 2 * trip + wayLook;
    wayLookAt_ = wayWindowStart_ + wayLookSpan_;
}

BodyBudget::Clock::time_point BodyBudget::wayDeadline() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (way_ == 0 || wayArrived_)
        return Clock::time_point::max();
    return readyWaiting_ > 0 ? std::min(wayWindowEnd_, wayLookAt_) : wayWindowEnd_;
}

BodyBudget::Way BodyBudget::checkWay(Clock::time_point now, std::uint64_t arrived)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (way_ == 0 || wayArrived_)
        return Way::Kept;
    const bool look = readyWaiting_ > 0 && now >= wayLookAt_;
    if (now < wayWindowEnd_ && !look)
        return Way::Kept;
    auto found = connections_.find(way_);
    if (found == connections_.end())
        return Way::Kept;
    Connection& holder = found->second;
    const bool lookedMoved = arrived > wayLookArrived_;
    wayLookAt_ = now + wayLookSpan_;
    wayLookArrived_ = arrived;
    const std::uint64_t taken = less(holder.bytes, wayStartBytes_);
    const auto giveBack = [&] {
        // It gives the way to the next in line, keeping what it took.
        holder.pastBudget += taken;
        pastBudget_ += taken;
        way_ = 0;
        changed_ = true;
        if (holder.bytes == 0 && !holder.waiting)
            forget(found->first);
        return Way::GivenBack;
    };
    const auto atRate = [](Clock::duration span) {
        return std::max<std::uint64_t>(
            1, wayBytesPerSecond *
                   static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()) /
                   1000);
    };
    if (now < wayWindowEnd_) {
        // A look between windows: one that stopped gives the way back if it may; one that
        // cannot is judged by its window. A look comes a few milliseconds after the last,
        // and a client that sends may well be silent for that long (not yet scheduled,
        // waiting to hear that its bytes were read): ending it there would refuse bodies
        // that arrive at many times the rate.
        if (lookedMoved || pastBudget_ + taken > overdraft())
            return Way::Kept;
        return giveBack();
    }
    const bool moved = arrived >= wayWindowArrived_ + atRate(now - wayWindowStart_);
    wayWindowStart_ = now;
    wayWindowEnd_ = now + wayWindow;
    wayWindowArrived_ = arrived;
    // Over each stall's span it arrives at the rate, or it has stalled (a few bytes now
    // and then do not keep it).
    if (arrived >= wayPaceArrived_ + atRate(wayStall)) {
        wayPaceStart_ = now;
        wayPaceArrived_ = arrived;
    }
    if (moved)
        return Way::Kept;
    if (pastBudget_ + taken <= overdraft())
        return giveBack();
    if (now - wayPaceStart_ < wayStall && readyWaiting_ == 0)
        return Way::Kept;
    // Stalled with much past the budget (or too slow while a connection whose bytes wait
    // could take the way): that memory is not held for it.
    wayArrived_ = true;
    return Way::TooSlow;
}

} // namespace server
} // namespace vantor
