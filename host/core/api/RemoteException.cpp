/*
 * Keeps a UTF-8 copy of the message next to the three texts, so what() returns a pointer that
 * stays valid while the exception lives.
 */
#include "host/core/api/RemoteException.h"

namespace vantor {
namespace common {

RemoteException::RemoteException(QString const& message, QString const& typeName, QString const& description)
    : message_(message), typeName_(typeName), description_(description), whatText_(message.toStdString())
{
}

RemoteException::~RemoteException() = default;

char const* RemoteException::what() const noexcept
{
    return whatText_.c_str();
}

} // namespace common
} // namespace vantor
