#pragma once

#include "host/core/services/IService.h"
#include "host/core/services/IServiceMeta.h"

namespace vantor {
namespace common {

namespace details {

class ILifecycleServiceMeta : public vexo::common::details::IServiceMeta
{
    Q_OBJECT

signals:
    void initializeServices();
    void deinitializeServices();
};

} // namespace details

// The host's life cycle: services ready, services shutting down.
class ILifecycleService : public vexo::common::ITypedClientService<ILifecycleService, details::ILifecycleServiceMeta>
{
public:
    ~ILifecycleService() override;
};

// Emits the life-cycle signals in the calling thread when the host program says so.
class LifecycleService : public ILifecycleService
{
public:
    LifecycleService();
    void initializeServices();
    void deinitializeServices();
};

} // namespace common
} // namespace vantor
