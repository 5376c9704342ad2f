#pragma once

// `vantor::common::BalanceStatus`: The state of a balance.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_BALANCESTATUS_ROWS(ROW) \
    ROW(Pending, 0)                           \
    ROW(Successful, 1)                        \
    ROW(VerificationFailed, 2)                \
    ROW(Error, 3)

VANTOR_COMMON_SHARED_ENUM(BalanceStatus, VANTOR_COMMON_BALANCESTATUS_ROWS, false)
