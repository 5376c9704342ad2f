#pragma once

// `vantor::common::ZardoIncludedFiles`: The kinds of file a payroll export includes (flag set).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_ZARDOINCLUDEDFILES_ROWS(ROW) \
    ROW(None, 0)                                   \
    ROW(Assignments, 1)                            \
    ROW(Overtimes, 2)

VANTOR_COMMON_SHARED_ENUM(ZardoIncludedFiles, VANTOR_COMMON_ZARDOINCLUDEDFILES_ROWS, true)
