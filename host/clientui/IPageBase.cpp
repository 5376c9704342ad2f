#include "host/clientui/IPageBase.h"

namespace vantor {
namespace common {

IPageBase::~IPageBase() = default;

} // namespace common
} // namespace vantor
