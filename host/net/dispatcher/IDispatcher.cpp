/*
 * Gives the interface its out-of-line destructor and a default service type of void.
 */
#include "host/net/dispatcher/IDispatcher.h"

namespace vantor {
namespace server {

IDispatcher::~IDispatcher() = default;

std::type_index IDispatcher::getServiceType() const
{
    return std::type_index(typeid(void));
}

} // namespace server
} // namespace vantor
