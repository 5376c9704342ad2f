/*
 * Relays the host program's calls as the initializeServices and deinitializeServices signals of
 * the meta object the constructor installs.
 */
#include "host/core/services/ILifecycleService.h"

namespace vantor {
namespace common {

ILifecycleService::~ILifecycleService() = default;

LifecycleService::LifecycleService()
{
    setMeta(new details::ILifecycleServiceMeta());
}

void LifecycleService::initializeServices()
{
    emit meta()->initializeServices();
}

void LifecycleService::deinitializeServices()
{
    emit meta()->deinitializeServices();
}

} // namespace common
} // namespace vantor
