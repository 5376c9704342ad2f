#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace vantor {
namespace common {

// Lets a bounded number of password checks run at once; the others wait their turn in a
// line. A password check is deliberately slow (PBKDF2), so without a bound the peers that
// post log-ins would take as many cores as the server has request threads.
//
// Each waiting check holds the thread that asked for it, so the line holds at most
// twice size() checks of peers (maxPeersWaiting()). The line is ordered: local callers
// (the console, the in-process client) first, then the peers by their priority (the
// fewer recent failures their address has, the earlier), then by arrival. When the line
// is full, a peer's check with a better priority than the line's last one takes its
// place, and that last one is refused; otherwise the newcomer is refused. Each waiter
// has its own wake-up, and the one let in is always the first of the line. The line is an
// ordered map keyed by (priority, arrival): no hash a peer could make collide.
class PasswordCheckGate
{
public:
    // size: how many checks run at once (at least 1).
    explicit PasswordCheckGate(int size);

    // Half the cores, at least 1.
    static int defaultSize();

    // A local caller's check: runs once it is the first of the line and fewer than size
    // run, and lets the next one in after it (also when it throws). Never refused.
    void run(std::function<void()> const& check);
    // A peer's check, at its priority (0 or more: the lower, the earlier). As run(), but
    // false without running the check when the line was full of peers as good as this one
    // or when a better one took its place while it waited.
    bool runPeer(std::function<void()> const& check, int priority);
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
    // (priority, arrival): local callers have priority -1.
    using Place = std::pair<int, std::uint64_t>;

    bool enter(int priority);
    void runEntered(std::function<void()> const& check);
    void leave();

    const int size_;
    mutable std::mutex mutex_;
    int running_ = 0;
    int peersWaiting_ = 0;
    std::uint64_t arrivals_ = 0;
    std::map<Place, Waiter*> line_;
};

} // namespace common
} // namespace vantor
