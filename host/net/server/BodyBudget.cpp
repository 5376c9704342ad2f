#include "host/net/server/BodyBudget.h"

#include <algorithm>

namespace vantor {
namespace server {

BodyBudget::BodyBudget(std::uint64_t total) : total_(total) {}

std::uint64_t BodyBudget::heldBy(std::string const& address) const
{
    auto it = byAddress_.find(address);
    return it == byAddress_.end() ? 0 : it->second;
}

bool BodyBudget::othersWait(std::string const& address) const
{
    auto it = waitingByAddress_.find(address);
    const std::size_t own = it == waitingByAddress_.end() ? 0 : static_cast<std::size_t>(it->second);
    return line_.size() > own;
}

bool BodyBudget::overShare(std::string const& address) const
{
    return othersWait(address) && heldBy(address) >= total_ / 2;
}

std::uint64_t BodyBudget::room(std::uint64_t id, std::string const& address, std::uint64_t wanted) const
{
    if (wanted == 0)
        return 0;
    if (id == beyond_)
        return wanted;
    if (overShare(address))
        return 0;
    auto it = holders_.find(id);
    const std::uint64_t bytes = it == holders_.end() ? 0 : it->second.bytes;
    const std::uint64_t largeLimit = total_ - total_ / 4;
    std::uint64_t granted = 0;
    // The body's first bytes, within the whole budget.
    if (bytes < smallBody && held_ < total_)
        granted = std::min(smallBody - bytes, total_ - held_);
    // The rest, within three quarters of it.
    if (bytes + granted >= smallBody && held_ + granted < largeLimit)
        granted += largeLimit - held_ - granted;
    granted = std::min(granted, wanted);
    // Within the address's share while others wait.
    if (othersWait(address))
        granted = std::min(granted, total_ / 2 - heldBy(address));
    return granted;
}

void BodyBudget::hold(std::uint64_t id, std::string const& address, std::uint64_t bytes)
{
    Holder& holder = holders_[id];
    if (holder.address.empty())
        holder.address = address;
    held_ = held_ - holder.bytes + bytes;
    std::uint64_t& byAddress = byAddress_[holder.address];
    byAddress = byAddress - holder.bytes + bytes;
    holder.bytes = bytes;
    if (byAddress == 0)
        byAddress_.erase(holder.address);
    if (bytes == 0)
        holders_.erase(id);
}

void BodyBudget::release(std::uint64_t id)
{
    auto it = holders_.find(id);
    if (it != holders_.end())
        hold(id, it->second.address, 0);
    leave(id);
    if (beyond_ == id)
        beyond_ = 0;
}

void BodyBudget::wait(std::uint64_t id, std::string const& address)
{
    if (isWaiting(id))
        return;
    line_.push_back({id, address});
    ++waitingByAddress_[address];
}

void BodyBudget::leave(std::uint64_t id)
{
    auto it = std::find_if(line_.begin(), line_.end(), [id](Waiter const& waiter) { return waiter.id == id; });
    if (it == line_.end())
        return;
    auto count = waitingByAddress_.find(it->address);
    if (count != waitingByAddress_.end() && --count->second <= 0)
        waitingByAddress_.erase(count);
    line_.erase(it);
}

bool BodyBudget::isWaiting(std::uint64_t id) const
{
    return std::any_of(line_.begin(), line_.end(), [id](Waiter const& waiter) { return waiter.id == id; });
}

std::uint64_t BodyBudget::firstWithinShare() const
{
    for (auto const& waiter : line_)
        if (!overShare(waiter.address))
            return waiter.id;
    return 0;
}

std::vector<std::uint64_t> BodyBudget::admit()
{
    std::vector<std::uint64_t> admitted;
    for (std::size_t i = 0; i < line_.size();) {
        if (room(line_[i].id, line_[i].address, 1) == 0) {
            ++i;
            continue;
        }
        const std::uint64_t id = line_[i].id;
        leave(id);
        admitted.push_back(id);
        // Leaving may have lifted another address's share: look again from the start.
        i = 0;
    }
    if (beyond_ == 0 && !line_.empty()) {
        beyond_ = firstWithinShare();
        if (beyond_ != 0) {
            leave(beyond_);
            admitted.push_back(beyond_);
        }
    }
    return admitted;
}

} // namespace server
} // namespace vantor
