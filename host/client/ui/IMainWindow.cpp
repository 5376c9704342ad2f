#include "host/client/ui/IMainWindow.h"

namespace vantor {
namespace client {
namespace core {

IMainWindow::~IMainWindow() = default;

} // namespace core
} // namespace client
} // namespace vantor
