#include "host/net/server/PeerConnectionCounter.h"

namespace vantor {
namespace server {

constexpr std::chrono::seconds PeerConnectionCounter::reportInterval;

bool PeerConnectionCounter::acquire(std::string const& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int& open = open_[address];
    if (cap_ > 0 && open >= cap_) {
        if (open == 0)
            open_.erase(address);
        return false;
    }
    ++open;
    return true;
}

void PeerConnectionCounter::release(std::string const& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = open_.find(address);
    if (it == open_.end())
        return;
    if (--it->second <= 0)
        open_.erase(it);
}

bool PeerConnectionCounter::reportRefusal(std::string const& address, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Addresses whose interval has passed are forgotten, at most once an interval (every
    // connection takes this lock): the map stays as small as the set of addresses
    // refused within the last two intervals.
    if (!pruned_ || now - lastPrune_ >= reportInterval) {
        for (auto it = reported_.begin(); it != reported_.end();) {
            if (now - it->second >= reportInterval)
                it = reported_.erase(it);
            else
                ++it;
        }
        lastPrune_ = now;
        pruned_ = true;
    }
    auto const inserted = reported_.emplace(address, now);
    if (inserted.second)
        return true;
    // Still known, but its interval may have passed since the last pruning.
    if (now - inserted.first->second < reportInterval)
        return false;
    inserted.first->second = now;
    return true;
}

int PeerConnectionCounter::count(std::string const& address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = open_.find(address);
    return it == open_.end() ? 0 : it->second;
}

} // namespace server
} // namespace vantor
