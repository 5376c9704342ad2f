#include "host/client/framework/IDialogBase.h"

namespace vantor {
namespace common {

IDialogBase::~IDialogBase() = default;

} // namespace common
} // namespace vantor
