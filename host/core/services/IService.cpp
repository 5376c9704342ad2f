/*
 * Owns the signal carrier: deletes it on destruction, and on replacement unless the same pointer
 * is set again.
 */
#include "host/core/services/IService.h"

namespace vexo {
namespace common {

IService::~IService()
{
    delete carrier_;
}

void IService::setMetaCarrier(QObject* carrier)
{
    if (carrier_ != carrier)
        delete carrier_;
    carrier_ = carrier;
}

} // namespace common
} // namespace vexo
