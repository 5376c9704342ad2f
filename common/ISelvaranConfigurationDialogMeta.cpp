/*
 * Out-of-line defaulted constructor and destructor of the configuration dialog's meta object,
 * which adds no signals.
 */
#include "common/ISelvaranConfigurationDialogMeta.h"

namespace vantor {
namespace common {
namespace details {

ISelvaranConfigurationDialogMeta::ISelvaranConfigurationDialogMeta() = default;

ISelvaranConfigurationDialogMeta::~ISelvaranConfigurationDialogMeta() = default;

} // namespace details
} // namespace common
} // namespace vantor
