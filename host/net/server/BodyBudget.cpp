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

BodyBudget::BodyBudget(std::uint64_t total)
    : total_(total), largeLimit_(total - total / 4), smallShare_(total / 8)
{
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
    return roomLocked(id, found == addresses_.end() ? nullptr : &found->second, wanted, large);
}

std::uint64_t BodyBudget::roomLocked(std::uint64_t id, Address const* address, std::uint64_t wanted, bool large) const
{
    static const Address none;
    Address const& own = address ? *address : none;
    if (wanted == 0)
        return 0;
    if (id == way_)
        return wanted;
    if (overShare(own))
        return 0;
    std::uint64_t free = 0;
    if (large) {
        // Within the large bodies' three quarters (and the whole).
        free = std::min(less(largeLimit_, largeHeld_), less(total_, largeHeld_ + smallCounted_));
    } else {
        // Within what large bodies leave, at least the quarter, and the address's share
        // of it.
        free = std::min(less(total_, std::min(largeHeld_, largeLimit_) + smallCounted_), less(smallShare_, own.small));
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
    if (bytes < held.bytes)
        changed_ = true;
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
    }
    auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& held = found->second;
    account(held, 0, held.large);
    pastBudget_ -= held.pastBudget;
    if (held.waiting)
        leaveLocked(held);
    forget(id);
    changed_ = true;
}

void BodyBudget::wait(std::uint64_t id, std::string const& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Connection& waiting = connection(id, address);
    if (waiting.waiting)
        return;
    waiting.waiting = true;
    waiting.place = line_.insert(line_.end(), id);
    ++waiting.address->waiting;
    // Nobody has the way past the budget: the line is looked at.
    if (way_ == 0)
        changed_ = true;
}

void BodyBudget::leaveLocked(Connection& connection)
{
    line_.erase(connection.place);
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
    // One pass: those with room leave the line; the first left within its share (else
    // the first left) is the one to take the way past the budget if nobody has it.
    std::uint64_t candidate = 0;
    std::uint64_t first = 0;
    for (auto place = line_.begin(); place != line_.end();) {
        const std::uint64_t id = *place++;
        Connection& waiting = connections_.at(id);
        if (roomLocked(id, waiting.address, 1, waiting.large) > 0) {
            leaveLocked(waiting);
            admitted.push_back(id);
            continue;
        }
        if (first == 0)
            first = id;
        if (candidate == 0 && withinShare(waiting))
            candidate = id;
    }
    // Those admitted left the line, which may lift another's share: looked at again.
    changed_ = !admitted.empty();
    if (way_ == 0 && first != 0) {
        way_ = candidate != 0 ? candidate : first;
        Connection& holder = connections_.at(way_);
        leaveLocked(holder);
        wayArrived_ = false;
        wayStartBytes_ = wayWindowBytes_ = holder.bytes;
        wayWindowStart_ = wayMoved_ = now;
        admitted.push_back(way_);
    }
    return admitted;
}

std::uint64_t BodyBudget::wayHolder() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return way_;
}

void BodyBudget::wayBacklog(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wayWindowBytes_ += bytes;
}

BodyBudget::Clock::time_point BodyBudget::wayDeadline() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (way_ == 0 || wayArrived_)
        return Clock::time_point::max();
    return wayWindowStart_ + wayWindow;
}

BodyBudget::Way BodyBudget::checkWay(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (way_ == 0 || wayArrived_ || now < wayWindowStart_ + wayWindow)
        return Way::Kept;
    auto found = connections_.find(way_);
    if (found == connections_.end())
        return Way::Kept;
    Connection& holder = found->second;
    const std::uint64_t least =
        wayBytesPerSecond * static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           now - wayWindowStart_).count()) / 1000;
    const bool moved = holder.bytes >= wayWindowBytes_ + std::max<std::uint64_t>(1, least);
    wayWindowStart_ = now;
    wayWindowBytes_ = holder.bytes;
    if (moved) {
        wayMoved_ = now;
        return Way::Kept;
    }
    const std::uint64_t taken = less(holder.bytes, wayStartBytes_);
    if (pastBudget_ + taken <= overdraft()) {
        // It gives the way to the next in line, keeping what it took.
        holder.pastBudget += taken;
        pastBudget_ += taken;
        way_ = 0;
        changed_ = true;
        if (holder.bytes == 0 && !holder.waiting)
            forget(found->first);
        return Way::GivenBack;
    }
    if (now - wayMoved_ < wayStall)
        return Way::Kept;
    // Stalled with much past the budget: that memory is not held for it.
    wayArrived_ = true;
    return Way::TooSlow;
}

} // namespace server
} // namespace vantor
