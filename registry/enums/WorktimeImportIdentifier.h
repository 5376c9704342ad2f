#pragma once

// `vantor::common::WorktimeImportIdentifier`: How users are identified in worktime imports ("UserId").
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_WORKTIMEIMPORTIDENTIFIER_ROWS(ROW) \
    ROW(UserId, 0)                                       \
    ROW(CardNumber, 1)                                   \
    ROW(TaxNumber, 2)                                    \
    ROW(EmployeeNumber, 3)

VANTOR_COMMON_SHARED_ENUM(WorktimeImportIdentifier, VANTOR_COMMON_WORKTIMEIMPORTIDENTIFIER_ROWS, false)
