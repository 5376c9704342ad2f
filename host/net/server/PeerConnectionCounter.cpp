#include "host/net/server/PeerConnectionCounter.h"

namespace vantor {
namespace server {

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

int PeerConnectionCounter::count(std::string const& address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = open_.find(address);
    return it == open_.end() ? 0 : it->second;
}

} // namespace server
} // namespace vantor
