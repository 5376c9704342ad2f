/*
 * Pushes a signal tag on the entity service when constructed and pops it in the destructor, so the
 * tag spans exactly the lock's scope.
 */
#include "host/core/services/SignalTagLock.h"

#include "host/core/services/IEntityService.h"

#include <stdexcept>

namespace vantor {
namespace common {

SignalTagLock::SignalTagLock(std::shared_ptr<IEntityService> entityService, QString const& userName, bool silent)
    : entityService_(std::move(entityService))
{
    // Thrown before anything is pushed; no destructor runs for an object whose constructor threw,
    // so no pop follows.
    if (!entityService_)
        throw std::invalid_argument("A signal tag needs an entity service.");
    entityService_->pushSignalTag(userName, silent);
}

SignalTagLock::~SignalTagLock()
{
    entityService_->popSignalTag();
}

} // namespace common
} // namespace vantor
