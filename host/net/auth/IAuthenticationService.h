#pragma once

#include "host/core/api/CallerContext.h"

#include <QString>

namespace vantor {
namespace common {

// Turns the auth tokens that callers present into caller contexts.
class IAuthenticationService
{
public:
    virtual ~IAuthenticationService();

    // The context of the token. An empty, unknown, expired or revoked token gives a
    // context that is not valid (CallerContext::isValid answers false); never throws
    // for a token it does not know.
    virtual CallerContext getCallerContext(QString const& authToken) = 0;
};

} // namespace common
} // namespace vantor
