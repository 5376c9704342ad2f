/*
 * Holds the pending-change service from construction until destruction; with a null service the
 * lock does nothing.
 */
#include "host/core/services/PendingChangeLock.h"

#include "host/core/services/PendingChangeService.h"

namespace vantor {
namespace common {

PendingChangeLock::PendingChangeLock(std::shared_ptr<IPendingChangeService> service) : service_(std::move(service))
{
    if (service_)
        service_->hold();
}

PendingChangeLock::~PendingChangeLock()
{
    if (service_)
        service_->release();
}

} // namespace common
} // namespace vantor
