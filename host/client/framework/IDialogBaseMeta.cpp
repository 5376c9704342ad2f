#include "host/client/framework/IDialogBaseMeta.h"

namespace vantor {
namespace common {
namespace details {

IDialogBaseMeta::IDialogBaseMeta(QObject* parent) : QObject(parent) {}

IDialogBaseMeta::~IDialogBaseMeta() = default;

} // namespace details
} // namespace common
} // namespace vantor
