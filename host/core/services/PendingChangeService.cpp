/*
 * Counts holds atomically; release never takes the count below zero and records each release that
 * ends the last hold.
 */
#include "host/core/services/PendingChangeService.h"

namespace vantor {
namespace common {

IPendingChangeService::~IPendingChangeService() = default;

void PendingChangeService::hold()
{
    ++holds_;
}

void PendingChangeService::release()
{
    int current = holds_.load();
    while (current > 0 && !holds_.compare_exchange_weak(current, current - 1)) {
    }
    // current holds the value before the decrement, so 1 means the last hold ended; with no holds
    // it is 0 and nothing is recorded.
    if (current == 1)
        ++releases_;
}

} // namespace common
} // namespace vantor
