#include "host/client/ui/IPageBase.h"

namespace vantor {
namespace common {

IPageBase::~IPageBase() = default;

} // namespace common
} // namespace vantor
