#include "host/client/ui/ISoftwareUpgradePage.h"

namespace vantor {
namespace common {

ISoftwareUpgradePage::~ISoftwareUpgradePage() = default;

} // namespace common
} // namespace vantor
