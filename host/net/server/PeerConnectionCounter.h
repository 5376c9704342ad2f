#pragma once

#include <map>
#include <mutex>
#include <string>

namespace vantor {
namespace server {

// Open connections per peer address, with a cap (0: none).
class PeerConnectionCounter
{
public:
    explicit PeerConnectionCounter(int cap) : cap_(cap) {}

    // Counts one more connection of the address; false (and nothing counted) when the
    // address already holds the cap.
    bool acquire(std::string const& address);
    void release(std::string const& address);
    int count(std::string const& address) const;

private:
    const int cap_;
    mutable std::mutex mutex_;
    std::map<std::string, int> open_;
};

} // namespace server
} // namespace vantor
