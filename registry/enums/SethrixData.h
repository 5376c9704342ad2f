#pragma once

// `vantor::common::SethrixData`: The kinds of data a payroll export carries (flag set).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_SETHRIXDATA_ROWS(ROW) \
    ROW(Normal, 0)                          \
    ROW(ArrivalLeave, 1)                    \
    ROW(WorkStartEnd, 2)

VANTOR_COMMON_SHARED_ENUM(SethrixData, VANTOR_COMMON_SETHRIXDATA_ROWS, true)
