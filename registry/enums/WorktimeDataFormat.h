#pragma once

// `vantor::common::WorktimeDataFormat`: The parts of worktime data that are included (flag set).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_WORKTIMEDATAFORMAT_ROWS(ROW) \
    ROW(None, 0)                                   \
    ROW(Intervals, 1)                              \
    ROW(Aggregated, 2)                             \
    ROW(Detailed, 4)                               \
    ROW(Balance, 8)                                \
    ROW(Common, 16)                                \
    ROW(ShiftOnly, 32)

VANTOR_COMMON_SHARED_ENUM(WorktimeDataFormat, VANTOR_COMMON_WORKTIMEDATAFORMAT_ROWS, true)
