/*
 * Builds the refusal error as a RemoteException with the type name "AccessDeniedException" and an
 * empty detail.
 */
#include "host/core/api/AccessDeniedException.h"

namespace vantor {
namespace common {

AccessDeniedException::AccessDeniedException(QString const& message)
    : RemoteException(message, QStringLiteral("AccessDeniedException"), QString())
{
}

AccessDeniedException::~AccessDeniedException() = default;

} // namespace common
} // namespace vantor
