#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace vantor {
namespace common {

// Who makes a call: the session token the host issued (empty for in-process calls),
// the administrator's user name, the company acted for (-1: none), the
// authentication state (0: not authenticated) and the end of the context's validity.
struct CallerContext {
    QString token;
    QString userName;
    int companyId = -1;
    int authState = 0;
    QDateTime expiry;

    // True while authenticated (authState not 0) and the current local time is
    // strictly before a valid expiry; a null expiry never validates.
    bool isValid() const;
    // The same rule against a given moment (tests, callers with a clock of their own).
    bool isValidAt(QDateTime const& now) const;
};

} // namespace common
} // namespace vantor

Q_DECLARE_METATYPE(vantor::common::CallerContext)
