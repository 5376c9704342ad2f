#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace vantor {
namespace server {

// Open connections per peer (an address, or its PeerKey where the caller counts by
// peer), with a cap (0: none), and when a refusal for the cap is worth a log line.
class PeerConnectionCounter
{
public:
    using Clock = std::chrono::steady_clock;

    // A refused address is reported again only after this long.
    static constexpr std::chrono::seconds reportInterval{60};

    explicit PeerConnectionCounter(int cap) : cap_(cap) {}

    int cap() const { return cap_; }
    // Counts one more connection of the address; false (and nothing counted) when the
    // address already holds the cap.
    bool acquire(std::string const& address);
    void release(std::string const& address);
    int count(std::string const& address) const;

    // Whether a refusal of the address at that time is to be reported: the first one,
    // and then at most one in each reportInterval.
    bool reportRefusal(std::string const& address, Clock::time_point now = Clock::now());

private:
    const int cap_;
    mutable std::mutex mutex_;
    std::map<std::string, int> open_;
    // When each address was last reported.
    std::map<std::string, Clock::time_point> reported_;
    // When reported_ was last cleared of addresses whose interval has passed.
    Clock::time_point lastPrune_;
    bool pruned_ = false;
};

} // namespace server
} // namespace vantor
