/*
 * Decides whether a caller's context still holds: it needs a nonzero auth state and a valid expiry
 * later than the given time, or the current time.
 */
#include "host/api/CallerContext.h"

namespace vantor {
namespace common {

bool CallerContext::isValid() const
{
    return isValidAt(QDateTime::currentDateTime());
}

bool CallerContext::isValidAt(QDateTime const& now) const
{
    if (authState == 0)
        return false;
    if (!expiry.isValid())
        return false;
    return now < expiry;
}

} // namespace common
} // namespace vantor
