#include "host/net/auth/PasswordCheckGate.h"

#include <algorithm>
#include <iterator>
#include <thread>

namespace vantor {
namespace common {

namespace {

const int localPriority = -1;

} // namespace

PasswordCheckGate::PasswordCheckGate(int size) : size_(std::max(1, size)) {}

int PasswordCheckGate::defaultSize()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency() / 2));
}

void PasswordCheckGate::run(std::function<void()> const& check)
{
    enter(localPriority, Clock::time_point());
    runEntered(check);
}

bool PasswordCheckGate::runPeer(std::function<void()> const& check, PeerPlace const& place)
{
    if (!enter(std::max(0, place.priority), place.since))
        return false;
    runEntered(check);
    return true;
}

bool PasswordCheckGate::enter(int priority, Clock::time_point since)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A check waits only while all places run, so that one let in from the line
    // takes the place of the one that left (leave()).
    if (running_ < size_) {
        ++running_;
        return true;
    }
    const bool peer = priority != localPriority;
    const Key key(priority, since, arrivals_++);
    if (peer && peersWaiting_ >= maxPeersWaiting()) {
        // The line is full: the last of it is a peer (local callers stand first). The
        // newcomer arrived last, so it goes before the last only by priority or since.
        const auto last = std::prev(line_.end());
        if (!(key < last->first))
            return false;
        last->second->turn = Turn::Refused;
        last->second->wake.notify_one();
        line_.erase(last);
        --peersWaiting_;
    }
    Waiter waiter;
    line_.emplace(key, &waiter);
    if (peer)
        ++peersWaiting_;
    // Whoever changes the turn also takes the waiter out of the line (under the lock,
    // so the waiter is not gone before it is woken).
    waiter.wake.wait(lock, [&] { return waiter.turn != Turn::Waiting; });
    return waiter.turn == Turn::Admitted;
}

void PasswordCheckGate::runEntered(std::function<void()> const& check)
{
    try {
        check();
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

void PasswordCheckGate::leave()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (line_.empty()) {
        --running_;
        return;
    }
    // The first of the line runs in the place this check leaves.
    const auto first = line_.begin();
    if (std::get<0>(first->first) != localPriority)
        --peersWaiting_;
    first->second->turn = Turn::Admitted;
    first->second->wake.notify_one();
    line_.erase(first);
}

int PasswordCheckGate::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(line_.size());
}

} // namespace common
} // namespace vantor
