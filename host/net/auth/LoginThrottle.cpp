#include "host/net/auth/LoginThrottle.h"

#include <algorithm>

namespace vantor {
namespace common {

constexpr std::chrono::seconds LoginThrottle::checkInterval;
constexpr std::chrono::seconds LoginThrottle::failureMemory;
constexpr std::chrono::seconds LoginThrottle::reportInterval;
constexpr int LoginThrottle::maxTurnedAway;

LoginThrottle::LoginThrottle(std::function<Clock::time_point()> clock) : clock_(std::move(clock)) {}

LoginThrottle::Admission LoginThrottle::admit(std::string const& address)
{
    const Clock::time_point now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pruned_ || now - lastPrune_ >= failureMemory)
        prune(now);
    auto it = entries_.find(address);
    if (it == entries_.end()) {
        if (entries_.size() >= maxAddresses) {
            prune(now);
            if (entries_.size() >= maxAddresses)
                for (auto old = entries_.begin(); old != entries_.end();)
                    old = old->second.running == 0 ? entries_.erase(old) : std::next(old);
        }
        it = entries_.emplace(address, Entry()).first;
    }
    Entry& entry = it->second;
    if (entry.failures > 0 && now - entry.lastFailure >= failureMemory)
        entry.failures = 0;
    if (entry.turnedAway > 0 && now - entry.lastTurnedAway >= failureMemory)
        entry.turnedAway = 0;
    Admission admission;
    // The running checks count with the failures: a burst that arrives before any of its
    // checks has failed gets no more checks than a failing address.
    if (entry.failures + entry.running < freeChecks || (entry.running == 0 && now >= entry.nextCheck)) {
        admission.recent = entry.failures + entry.running + entry.turnedAway;
        ++entry.running;
        admission.admitted = true;
        return admission;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(entry.nextCheck - now).count();
    admission.retryAfterSeconds = static_cast<int>(std::max<long long>(1, (wait + 999) / 1000));
    if (!entry.reported || now - entry.lastReport >= reportInterval) {
        entry.reported = true;
        entry.lastReport = now;
        admission.report = true;
    }
    return admission;
}

void LoginThrottle::finish(std::string const& address, bool succeeded)
{
    const Clock::time_point now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* const ended = endCheck(address);
    if (!ended)
        return;
    Entry& entry = *ended;
    if (succeeded) {
        entry.failures = 0;
        entry.turnedAway = 0;
        entry.nextCheck = Clock::time_point();
        return;
    }
    if (now - entry.lastFailure >= failureMemory)
        entry.failures = 0;
    entry.failures = std::min(entry.failures + 1, freeChecks);
    entry.lastFailure = now;
    if (entry.failures + entry.running >= freeChecks)
        entry.nextCheck = now + checkInterval;
}

void LoginThrottle::withdraw(std::string const& address)
{
    const Clock::time_point now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* const entry = endCheck(address);
    if (!entry)
        return;
    entry->turnedAway = std::min(entry->turnedAway + 1, maxTurnedAway);
    entry->lastTurnedAway = now;
}

LoginThrottle::Entry* LoginThrottle::endCheck(std::string const& address)
{
    auto it = entries_.find(address);
    if (it == entries_.end() || it->second.running == 0)
        return nullptr;
    --it->second.running;
    return &it->second;
}

std::size_t LoginThrottle::addresses() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

bool LoginThrottle::forgettable(Entry const& entry, Clock::time_point now) const
{
    return entry.running == 0 && (entry.failures == 0 || now - entry.lastFailure >= failureMemory) &&
           (entry.turnedAway == 0 || now - entry.lastTurnedAway >= failureMemory) &&
           (!entry.reported || now - entry.lastReport >= reportInterval);
}

void LoginThrottle::prune(Clock::time_point now)
{
    for (auto it = entries_.begin(); it != entries_.end();)
        it = forgettable(it->second, now) ? entries_.erase(it) : std::next(it);
    lastPrune_ = now;
    pruned_ = true;
}

} // namespace common
} // namespace vantor
