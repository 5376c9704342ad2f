/*
 * A RemoteException whose kind name is fixed to "RequestCanceledException" and whose description
 * is always empty.
 */
#include "host/core/api/RequestCanceledException.h"

namespace vantor {
namespace common {

RequestCanceledException::RequestCanceledException(QString const& message)
    : RemoteException(message, QStringLiteral("RequestCanceledException"), QString())
{
}

RequestCanceledException::~RequestCanceledException() = default;

} // namespace common
} // namespace vantor
