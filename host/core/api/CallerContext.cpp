#include "host/core/api/CallerContext.h"

namespace vantor {
namespace common {

bool CallerContext::isValid() const
{
    if (authState == 0 || !expiry.isValid())
        return false;
    // The same rule as isValidAt, on instants: making the current local time costs a
    // time-zone conversion on every check.
    return QDateTime::currentMSecsSinceEpoch() < expiry.toMSecsSinceEpoch();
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
