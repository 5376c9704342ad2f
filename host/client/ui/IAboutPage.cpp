#include "host/client/ui/IAboutPage.h"

namespace vantor {
namespace common {

IAboutPage::~IAboutPage() = default;

} // namespace common
} // namespace vantor
