#include "host/clientui/IAboutPage.h"

namespace vantor {
namespace common {

IAboutPage::~IAboutPage() = default;

} // namespace common
} // namespace vantor
