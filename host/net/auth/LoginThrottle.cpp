#include "host/net/auth/LoginThrottle.h"

#include <algorithm>
#include <iterator>

namespace vantor {
namespace common {

constexpr std::chrono::seconds LoginThrottle::checkInterval;
constexpr std::chrono::seconds LoginThrottle::failureMemory;
constexpr std::chrono::seconds LoginThrottle::reportInterval;
constexpr std::chrono::seconds LoginThrottle::lineRetryAfter;
constexpr std::chrono::seconds LoginThrottle::placeMemory;
constexpr std::size_t LoginThrottle::maxRefusals;
constexpr int LoginThrottle::maxEarlyReturns;

LoginThrottle::LoginThrottle(std::function<Clock::time_point()> clock) : clock_(std::move(clock)) {}

LoginThrottle::Admission LoginThrottle::admit(std::string const& address)
{
    return admit(address, Client());
}

LoginThrottle::Admission LoginThrottle::admit(std::string const& address, Client const& client)
{
    const Clock::time_point now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    prune(now);
    auto it = entries_.find(address);
    if (it == entries_.end()) {
        // Full, and none may be forgotten yet: the idle address changed longest ago goes.
        if (entries_.size() >= maxAddresses && !idle_.empty())
            forget(entries_.find(*idle_.begin()->second));
        it = entries_.emplace(address, Entry()).first;
    }
    Entry& entry = it->second;
    if (entry.failures > 0 && now - entry.lastFailure >= failureMemory)
        entry.failures = 0;
    Admission admission;
    // The running checks count with the failures: a burst that arrives before any of its
    // checks has failed gets no more checks than a failing address.
    if (entry.failures + entry.running < freeChecks || (entry.running == 0 && now >= entry.nextCheck)) {
        dropOldRefusals(entry, now);
        auto& refusals = entry.refusals;
        // Its client's refusal (a client keeps one).
        const auto own = std::find_if(refusals.begin(), refusals.end(),
                                      [&client](Refusal const& refusal) { return isOf(refusal, client); });
        admission.queuedSince = now;
        if (own != refusals.end() && now - own->at < lineRetryAfter) {
            // Its client back before its Retry-After: a newcomer, behind.
            admission.earlyReturns = std::min(own->earlyReturns + 1, maxEarlyReturns);
            refusals.erase(own);
        } else {
            // Back for its own refusal, else for the oldest that others may take, once its
            // Retry-After has passed (the refusals are in the order they were made).
            auto backFor = own;
            if (backFor == refusals.end()) {
                backFor = std::find_if(refusals.begin(), refusals.end(),
                                       [](Refusal const& refusal) { return !refusal.keptForItsClient(); });
                if (backFor != refusals.end() && now - backFor->at < lineRetryAfter)
                    backFor = refusals.end();
            }
            if (backFor != refusals.end()) {
                admission.queuedSince = backFor->place;
                refusals.erase(backFor);
            }
        }
        admission.recent = entry.failures + admission.earlyReturns;
        ++entry.running;
        admission.admitted = true;
        reindex(it, now);
        return admission;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(entry.nextCheck - now).count();
    admission.retryAfterSeconds = static_cast<int>(std::max<long long>(1, (wait + 999) / 1000));
    // Only a report changes the entry here (the memories forgotten above had passed).
    if (!entry.reported || now - entry.lastReport >= reportInterval) {
        entry.reported = true;
        entry.lastReport = now;
        admission.report = true;
        reindex(it, now);
    }
    return admission;
}

void LoginThrottle::finish(std::string const& address, bool succeeded)
{
    const Clock::time_point now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto ended = endCheck(address);
    if (ended == entries_.end())
        return;
    Entry& entry = ended->second;
    if (succeeded) {
        entry.failures = 0;
        entry.nextCheck = Clock::time_point();
    } else {
        if (now - entry.lastFailure >= failureMemory)
            entry.failures = 0;
        entry.failures = std::min(entry.failures + 1, freeChecks);
        entry.lastFailure = now;
        if (entry.failures + entry.running >= freeChecks)
            entry.nextCheck = now + checkInterval;
    }
    reindex(ended, now);
}

void LoginThrottle::withdraw(std::string const& address, Client const& client, Admission const& admission)
{
    const Clock::time_point now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto ended = endCheck(address);
    if (ended == entries_.end())
        return;
    Entry& entry = ended->second;
    dropOldRefusals(entry, now);
    auto& refusals = entry.refusals;
    const bool known = client.port != 0;
    Refusal refusal{now,
                    admission.queuedSince,
                    known ? client.address : std::string(),
                    known ? client.port : 0,
                    known ? client.connection : std::weak_ptr<const void>(),
                    admission.earlyReturns};
    // One refusal per client, with the earliest place it had.
    const auto own = std::find_if(refusals.begin(), refusals.end(),
                                  [&client](Refusal const& kept) { return isOf(kept, client); });
    if (own != refusals.end()) {
        refusal.place = std::min(refusal.place, own->place);
        refusals.erase(own);
    }
    if (refusals.size() >= maxRefusals) {
        // One goes: a refusal whose client can no longer come back for it on its
        // connection before one kept for its client; of those, the latest place; of
        // equal places, the one made last (the new one is made last of all).
        const auto goesBefore = [](Refusal const& a, Refusal const& b) {
            const bool aShared = !a.keptForItsClient(), bShared = !b.keptForItsClient();
            return aShared != bShared ? aShared : a.place >= b.place;
        };
        auto goes = refusals.begin();
        for (auto it = refusals.begin(); it != refusals.end(); ++it)
            if (goesBefore(*it, *goes))
                goes = it;
        if (goesBefore(refusal, *goes)) {
            reindex(ended, now);
            return;
        }
        refusals.erase(goes);
    }
    refusals.push_back(std::move(refusal));
    reindex(ended, now);
}

LoginThrottle::Entries::iterator LoginThrottle::endCheck(std::string const& address)
{
    auto it = entries_.find(address);
    if (it == entries_.end() || it->second.running == 0)
        return entries_.end();
    --it->second.running;
    return it;
}

std::size_t LoginThrottle::addresses() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

LoginThrottle::Clock::time_point LoginThrottle::forgetAt(Entry const& entry)
{
    Clock::time_point at = Clock::time_point::min();
    if (entry.failures > 0)
        at = std::max(at, entry.lastFailure + failureMemory);
    if (!entry.refusals.empty())
        at = std::max(at, entry.refusals.back().at + placeMemory);
    if (entry.reported)
        at = std::max(at, entry.lastReport + reportInterval);
    return at;
}

bool LoginThrottle::isOf(Refusal const& refusal, Client const& client)
{
    return client.port != 0 && refusal.port == client.port && refusal.address == client.address;
}

void LoginThrottle::dropOldRefusals(Entry& entry, Clock::time_point now)
{
    auto kept = entry.refusals.begin();
    while (kept != entry.refusals.end() && now - kept->at >= placeMemory)
        ++kept;
    entry.refusals.erase(entry.refusals.begin(), kept);
}

void LoginThrottle::reindex(Entries::iterator it, Clock::time_point now)
{
    unindex(it);
    Entry& entry = it->second;
    if (entry.running > 0)
        return;
    entry.inForgettable = forgettable_.emplace(forgetAt(entry), &it->first).first;
    // Usually the latest change: its place is at the end.
    entry.inIdle = idle_.emplace_hint(idle_.end(), now, &it->first);
    entry.indexed = true;
}

void LoginThrottle::unindex(Entries::iterator it)
{
    Entry& entry = it->second;
    if (!entry.indexed)
        return;
    forgettable_.erase(entry.inForgettable);
    idle_.erase(entry.inIdle);
    entry.indexed = false;
}

void LoginThrottle::forget(Entries::iterator it)
{
    unindex(it);
    entries_.erase(it);
}

void LoginThrottle::prune(Clock::time_point now)
{
    while (!forgettable_.empty() && forgettable_.begin()->first <= now)
        forget(entries_.find(*forgettable_.begin()->second));
}

} // namespace common
} // namespace vantor
