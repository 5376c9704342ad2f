#pragma once

// `vantor::common::SMTPEncryptionType`: The encryption of a connection to an SMTP server.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_SMTPENCRYPTIONTYPE_ROWS(ROW) \
    ROW(Unencrypted, 0)                            \
    ROW(SSL, 1)                                    \
    ROW(TLS, 2)

VANTOR_COMMON_SHARED_ENUM(SMTPEncryptionType, VANTOR_COMMON_SMTPENCRYPTIONTYPE_ROWS, false)
