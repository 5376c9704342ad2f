/*
 * Defines the two service error codes with their names and the separator, builds the error either
 * from an envelope's parts or from a code pair, and turns a stored exception back into a code and
 * an envelope message.
 */
#include "host/core/api/APIException.h"

namespace vantor {
namespace common {

const QPair<int, QString> APIException::InvalidData = qMakePair(1001, QStringLiteral("InvalidData"));
const QPair<int, QString> APIException::NotSupported = qMakePair(1002, QStringLiteral("NotSupported"));
const QString APIException::MessageSeparator = QStringLiteral("|#|");

APIException::APIException(int code, QString const& message, QString const& detail)
    : RemoteException(message, QStringLiteral("APIException"), detail), code_(code)
{
}

// The pair's number becomes the code and its name the detail: InvalidData gives code 1001 with
// detail "InvalidData".
APIException::APIException(QPair<int, QString> const& code, QString const& message)
    : RemoteException(message, QStringLiteral("APIException"), code.second), code_(code.first)
{
}

APIException::~APIException() = default;

QString APIException::toEnvelopeMessage() const
{
    // Joins getMessage and getDescription with the separator "|#|".
    return getMessage() + MessageSeparator + getDescription();
}

std::experimental::optional<QPair<int, QString>> APIException::extractFromExceptionPtr(std::exception_ptr exception)
{
    if (!exception)
        return std::experimental::nullopt;
    try {
        // Rethrowing is how the stored exception's type is tested; any other exception is caught
        // and swallowed, giving nothing.
        std::rethrow_exception(exception);
    } catch (APIException const& error) {
        return qMakePair(error.getCode(), error.toEnvelopeMessage());
    } catch (...) {
    }
    return std::experimental::nullopt;
}

} // namespace common
} // namespace vantor
