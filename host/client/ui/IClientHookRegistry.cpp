#include "host/client/ui/IClientHookRegistry.h"

namespace vantor {
namespace client {
namespace core {

IClientHookRegistry::~IClientHookRegistry() = default;

} // namespace core
} // namespace client
} // namespace vantor
