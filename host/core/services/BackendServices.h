/*
 * Declares how backend services get their dependencies. An IBackendServiceBundle hands out the
 * entity, task and pending-change services. BackendServiceBundle holds the three references it was
 * built with, and APIServiceBase copies them out of a bundle once, at construction.
 * SideEffectServiceBase takes the entity service directly. Every service is passed as a
 * shared_ptr, so a service keeps its dependencies alive for as long as it exists.
 */
#pragma once

#include <memory>

namespace vexo {
namespace common {
// Forward declarations are enough, because these types appear here only inside shared_ptr.
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class IEntityService;
class IPendingChangeService;
} // namespace common

namespace backend {

// The services every backend service of the host is made from.
class IBackendServiceBundle
{
public:
    // Virtual, so a bundle can be destroyed through the interface.
    virtual ~IBackendServiceBundle();
    virtual std::shared_ptr<common::IEntityService> getEntityService() const = 0;
    virtual std::shared_ptr<vexo::common::AsyncTaskService> getTaskService() const = 0;
    virtual std::shared_ptr<common::IPendingChangeService> getPendingChangeService() const = 0;
};

class BackendServiceBundle : public IBackendServiceBundle
{
public:
    BackendServiceBundle(std::shared_ptr<common::IEntityService> entityService,
                         std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                         std::shared_ptr<common::IPendingChangeService> pendingChangeService);
    // Each getter returns a copy of the shared pointer, so the caller shares ownership.
    std::shared_ptr<common::IEntityService> getEntityService() const override { return entityService_; }
    std::shared_ptr<vexo::common::AsyncTaskService> getTaskService() const override { return taskService_; }
    std::shared_ptr<common::IPendingChangeService> getPendingChangeService() const override
    {
        return pendingChangeService_;
    }

private:
    std::shared_ptr<common::IEntityService> entityService_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
    std::shared_ptr<common::IPendingChangeService> pendingChangeService_;
};

// Base of the host's API services: keeps shared references to the bundle's services
// and releases them when destroyed.
class APIServiceBase
{
public:
    explicit APIServiceBase(std::shared_ptr<IBackendServiceBundle> bundle);
    virtual ~APIServiceBase();

    std::shared_ptr<common::IEntityService> getEntityService() const { return entityService_; }
    std::shared_ptr<vexo::common::AsyncTaskService> getTaskService() const { return taskService_; }
    std::shared_ptr<common::IPendingChangeService> getPendingChangeService() const { return pendingChangeService_; }

protected:
    // Protected, so derived services use them directly; the constructor sets them once.
    std::shared_ptr<common::IEntityService> entityService_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
    std::shared_ptr<common::IPendingChangeService> pendingChangeService_;
};

// Base of services whose work has side effects on entities.
class SideEffectServiceBase
{
public:
    explicit SideEffectServiceBase(std::shared_ptr<common::IEntityService> entityService);
    virtual ~SideEffectServiceBase();

protected:
    // This name differs from APIServiceBase::entityService_, so a class deriving from both bases
    // can name either member without qualification.
    std::shared_ptr<common::IEntityService> sideEffectEntityService_;
};

} // namespace backend
} // namespace vantor
