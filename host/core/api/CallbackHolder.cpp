/*
 * Keeps the cleaners of a subscriber's callbacks in a list under a mutex. On clear or destruction
 * it decides whether those callbacks are cleaned up or only released.
 */
#include "host/core/api/CallbackHolder.h"

namespace vantor {
namespace common {

CallbackHolder::CallbackHolder(bool cleanupOnDestruction) : cleanupOnDestruction_(cleanupOnDestruction) {}

CallbackHolder::~CallbackHolder()
{
    clear();
}

void CallbackHolder::registerCallback(std::shared_ptr<CallbackCleaner> cleaner)
{
    if (!cleaner)
        return;
    // Declared before the lock, so pruned cleaners are destroyed after the mutex is released.
    QList<std::shared_ptr<CallbackCleaner>> released;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = cleaners_.size() - 1; i >= 0; --i) {
        auto const& callback = cleaners_[i]->getCallback();
        // Each registration prunes cleaners whose callback is gone or removed, so the list does
        // not fill with dead entries.
        if (!callback || callback->isRemoved())
            released << cleaners_.takeAt(i);
    }
    cleaners_ << std::move(cleaner);
}

bool CallbackHolder::removeCallback(QUuid const& token)
{
    std::shared_ptr<CallbackCleaner> found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < cleaners_.size(); ++i) {
            auto const& callback = cleaners_[i]->getCallback();
            if (callback && callback->getToken() == token) {
                found = cleaners_.takeAt(i);
                break;
            }
        }
    }
    if (!found)
        return false;
    // Clean-up runs outside the lock, since it may wait for calls still running on other threads.
    found->cleanup();
    return true;
}

void CallbackHolder::clear()
{
    QList<std::shared_ptr<CallbackCleaner>> cleaners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping under the lock leaves the holder empty; the cleaners are cleaned or just
        // released outside it.
        cleaners.swap(cleaners_);
    }
    if (cleanupOnDestruction_)
        for (auto const& cleaner : cleaners)
            cleaner->cleanup();
}

int CallbackHolder::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cleaners_.size();
}

} // namespace common
} // namespace vantor
