/*
 * Implements the service bundle and the two service bases. Each base takes shared references to
 * its services at construction and gives them up when it is destroyed.
 */
#include "host/core/services/BackendServices.h"

#include <stdexcept>

namespace vantor {
namespace backend {

IBackendServiceBundle::~IBackendServiceBundle() = default;

// Moves each argument into its member and stores null services as given.
BackendServiceBundle::BackendServiceBundle(std::shared_ptr<common::IEntityService> entityService,
                                           std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                           std::shared_ptr<common::IPendingChangeService> pendingChangeService)
    : entityService_(std::move(entityService)), taskService_(std::move(taskService)),
      pendingChangeService_(std::move(pendingChangeService))
{
}

// Copies the three references out of the bundle and does not keep the bundle itself; a null bundle
// throws std::invalid_argument.
APIServiceBase::APIServiceBase(std::shared_ptr<IBackendServiceBundle> bundle)
{
    if (!bundle)
        throw std::invalid_argument("An API service needs the backend service bundle.");
    entityService_ = bundle->getEntityService();
    taskService_ = bundle->getTaskService();
    pendingChangeService_ = bundle->getPendingChangeService();
}

APIServiceBase::~APIServiceBase() = default;

// Keeps only the entity service and takes no bundle.
SideEffectServiceBase::SideEffectServiceBase(std::shared_ptr<common::IEntityService> entityService)
    : sideEffectEntityService_(std::move(entityService))
{
}

SideEffectServiceBase::~SideEffectServiceBase() = default;

} // namespace backend
} // namespace vantor
