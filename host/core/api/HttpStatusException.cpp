/*
 * Adds an HTTP status, the answer text and an optional retry delay to a RemoteException. It also
 * parses a Retry-After header that holds seconds.
 */
#include "host/core/api/HttpStatusException.h"

#include <QByteArray>

namespace vantor {
namespace common {

HttpStatusException::HttpStatusException(QString const& message, QString const& typeName, QString const& description,
                                         int status, QString const& answerText,
                                         std::experimental::optional<int> retryAfterSeconds)
    : RemoteException(message, typeName, description)
    , status_(status)
    , answerText_(answerText)
    , retryAfterSeconds_(retryAfterSeconds)
{
}

HttpStatusException::~HttpStatusException() = default;

std::experimental::optional<int> HttpStatusException::parseRetryAfter(QByteArray const& value)
{
    const QByteArray digits = value.trimmed();
    // Accepts one to nine ASCII digits only, which keeps the value below int's limit. " 120 "
    // gives 120, while "-3", "1.5" or a date gives nothing.
    if (digits.isEmpty() || digits.size() > 9)
        return std::experimental::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::experimental::nullopt;
    return digits.toInt();
}

} // namespace common
} // namespace vantor
