#pragma once

#include <QString>

namespace vantor {
namespace server {

// What a log line shows of an auth token: whether one is present and its length, never
// the token itself.
inline QString tokenLogText(QString const& token)
{
    if (token.isEmpty())
        return QStringLiteral("<none>");
    return QStringLiteral("<present, %1 characters>").arg(token.size());
}

} // namespace server
} // namespace vantor
