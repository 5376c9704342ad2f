#include "host/client/ui/ILoginDialog.h"

namespace vantor {
namespace client {
namespace core {

ILoginDialog::~ILoginDialog() = default;

} // namespace core
} // namespace client
} // namespace vantor
