#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>

namespace vantor {
namespace common {

// Lets a bounded number of password checks run at once; the others wait their turn in a
// line. A password check is deliberately slow (PBKDF2), so without a bound the peers that
// post log-ins would take as many cores as the server has request threads.
//
// Each waiting check holds the thread that asked for it, so the line holds at most
// twice size() checks of peers (maxPeersWaiting()). The line is ordered: local callers
// (the console, the in-process client) first, then the peers by their place
// (PeerPlace): by priority (the lower, the earlier), then by the time they queued since
// (the earlier, the earlier), then by arrival. When the line is full, a peer's check whose
// place is before the line's last one takes that place, and the last one is refused;
// otherwise the newcomer is refused (so a newcomer as good as the last, arriving later,
// is refused). Each waiter has its own wake-up, and the one let in is always the first of
// the line. The line is an ordered map keyed by (priority, since, arrival): no hash a
// peer could make collide.
class PasswordCheckGate
{
public:
    using Clock = std::chrono::steady_clock;

    // A peer's place in the line.
    struct PeerPlace {
        // 0 or more: the lower, the earlier.
        int priority = 0;
        // Among equal priorities, the earlier first: when the peer queued, on the caller's
        // clock (a peer may keep the time it first queued, see LoginThrottle).
        Clock::time_point since;
    };

    // size: how many checks run at once (at least 1).
    explicit PasswordCheckGate(int size);

    // Half the cores, at least 1.
    static int defaultSize();

    // A local caller's check: runs once it is the first of the line and fewer than size
    // run, and lets the next one in after it (also when it throws). Never refused.
    void run(std::function<void()> const& check);
    // A peer's check, at its place. As run(), but false without running the check when
    // the line was full of peers placed no later than this one or when one placed earlier
    // took its place while it waited.
    bool runPeer(std::function<void()> const& check, PeerPlace const& place);
    // How many checks wait for their turn now (peers' and local callers').
    int waiting() const;
    // How many peers' checks may wait at once.
    int maxPeersWaiting() const { return 2 * size_; }

private:
    enum class Turn { Waiting, Admitted, Refused };
    struct Waiter {
        std::condition_variable wake;
        Turn turn = Turn::Waiting;
    };
    // (priority, since, arrival): local callers have priority -1.
    using Key = std::tuple<int, Clock::time_point, std::uint64_t>;

    bool enter(int priority, Clock::time_point since);
    void runEntered(std::function<void()> const& check);
    void leave();

    const int size_;
    mutable std::mutex mutex_;
    int running_ = 0;
    int peersWaiting_ = 0;
    std::uint64_t arrivals_ = 0;
    std::map<Key, Waiter*> line_;
};

} // namespace common
} // namespace vantor
