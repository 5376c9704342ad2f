#include "host/net/dispatcher/IDispatcherMeta.h"

namespace vantor {
namespace server {
namespace details {

IDispatcherMeta::IDispatcherMeta(QObject* parent) : QObject(parent) {}

IDispatcherMeta::~IDispatcherMeta() = default;

} // namespace details
} // namespace server
} // namespace vantor
