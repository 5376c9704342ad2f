#pragma once

#include "host/core/api/RemoteException.h"

#include <QByteArray>

#include <experimental/optional>

namespace vantor {
namespace common {

// A server that answered with another status than the call's success: the status, the
// answer's text (shortened) and, when the answer names one in seconds, its Retry-After
// (429 and 503 answers carry it). The type name tells the kind: "AuthenticationException"
// for a refused log-in (401), "HttpStatusException" for any other status.
class HttpStatusException : public RemoteException
{
public:
    HttpStatusException(QString const& message, QString const& typeName, QString const& description, int status,
                        QString const& answerText,
                        std::experimental::optional<int> retryAfterSeconds = std::experimental::nullopt);
    ~HttpStatusException() override;

    int getStatus() const { return status_; }
    QString const& getAnswerText() const { return answerText_; }
    std::experimental::optional<int> getRetryAfterSeconds() const { return retryAfterSeconds_; }

    // The seconds of a Retry-After header given as a number of seconds; none for an
    // empty or other value (an HTTP date is not taken).
    static std::experimental::optional<int> parseRetryAfter(QByteArray const& value);

private:
    int status_;
    QString answerText_;
    std::experimental::optional<int> retryAfterSeconds_;
};

} // namespace common
} // namespace vantor
