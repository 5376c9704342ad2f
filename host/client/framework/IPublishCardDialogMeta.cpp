#include "host/client/framework/IPublishCardDialogMeta.h"

namespace vantor {
namespace common {
namespace details {

IPublishCardDialogMeta::IPublishCardDialogMeta() = default;

IPublishCardDialogMeta::~IPublishCardDialogMeta() = default;

} // namespace details
} // namespace common
} // namespace vantor
