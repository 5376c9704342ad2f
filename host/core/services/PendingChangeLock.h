#pragma once

#include <memory>

namespace vantor {
namespace common {

class IPendingChangeService;

// Holds the pending-change service for its lifetime.
class PendingChangeLock
{
public:
    explicit PendingChangeLock(std::shared_ptr<IPendingChangeService> service);
    ~PendingChangeLock();
    PendingChangeLock(PendingChangeLock const&) = delete;
    PendingChangeLock& operator=(PendingChangeLock const&) = delete;

private:
    std::shared_ptr<IPendingChangeService> service_;
};

} // namespace common
} // namespace vantor
