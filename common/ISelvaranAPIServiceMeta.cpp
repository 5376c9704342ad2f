#include "common/ISelvaranAPIServiceMeta.h"

namespace vantor {
namespace common {
namespace details {

ISelvaranAPIServiceMeta::ISelvaranAPIServiceMeta() : vexo::common::details::IServiceMeta(nullptr) {}

ISelvaranAPIServiceMeta::~ISelvaranAPIServiceMeta() = default;

} // namespace details
} // namespace common
} // namespace vantor
