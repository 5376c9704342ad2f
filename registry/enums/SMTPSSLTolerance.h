#pragma once

// `vantor::common::SMTPSSLTolerance`: Which certificate errors of the SMTP server are tolerated.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_SMTPSSLTOLERANCE_ROWS(ROW) \
    ROW(Strict, 0)                               \
    ROW(AllowSelfSigned, 1)                      \
    ROW(IgnoreAllErrors, 2)

VANTOR_COMMON_SHARED_ENUM(SMTPSSLTolerance, VANTOR_COMMON_SMTPSSLTOLERANCE_ROWS, false)
