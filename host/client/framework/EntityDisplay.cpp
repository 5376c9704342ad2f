#include "host/client/framework/EntityDisplay.h"

namespace vantor {
namespace client {
namespace core {

EntityDisplay::~EntityDisplay() = default;

} // namespace core
} // namespace client
} // namespace vantor
