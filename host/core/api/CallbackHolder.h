#pragma once

#include "host/core/api/CallbackCleaner.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <mutex>

namespace vantor {
namespace common {

// Owns the callbacks a subscriber made (through their cleaners). A subscriber keeps
// its holder as a member, so that its callbacks end with it.
class CallbackHolder
{
public:
    // cleanupOnDestruction: destroying the holder (or clear()) cleans every callback
    // up, so that nothing calls into the subscriber any more; otherwise they are only
    // released and live on while others hold them.
    explicit CallbackHolder(bool cleanupOnDestruction = true);
    ~CallbackHolder();

    CallbackHolder(CallbackHolder const&) = delete;
    CallbackHolder& operator=(CallbackHolder const&) = delete;

    // Takes the cleaner; cleaners of callbacks already removed are let go here.
    void registerCallback(std::shared_ptr<CallbackCleaner> cleaner);
    // Cleans the callback with this token up and lets its cleaner go.
    bool removeCallback(QUuid const& token);
    void clear();
    int count() const;

private:
    bool cleanupOnDestruction_;
    mutable std::mutex mutex_;
    QList<std::shared_ptr<CallbackCleaner>> cleaners_;
};

} // namespace common
} // namespace vantor
