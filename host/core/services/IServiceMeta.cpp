#include "host/core/services/IServiceMeta.h"

namespace vexo {
namespace common {
namespace details {

IServiceMeta::IServiceMeta(QObject* parent) : QObject(parent) {}

IServiceMeta::~IServiceMeta() = default;

} // namespace details
} // namespace common
} // namespace vexo
