#pragma once

#include "host/net/web/HttpReply.h"

#include <QString>

#include <stdexcept>

namespace vexo {
namespace common {

// A request that failed: what() is the whole message ("POST <url> failed: <cause>"),
// cause() the reason alone, in words an operator can act on: "connection refused",
// "name not resolved", "TLS handshake failed: …", "HTTP status 500",
// "timed out after 10000 ms".
class RequestFailure : public std::runtime_error
{
public:
    RequestFailure(QString const& message, QString cause)
        : std::runtime_error(message.toStdString()), cause_(std::move(cause))
    {
    }

    QString cause() const { return cause_; }

private:
    QString cause_;
};

// Why a request failed, in those words (error None: the status was not accepted).
// timeoutMs: the request's time limit, named by a time-out.
QString failureCause(HttpReply const& reply, int timeoutMs);

} // namespace common
} // namespace vexo
