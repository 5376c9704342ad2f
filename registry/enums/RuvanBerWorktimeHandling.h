#pragma once

// `vantor::common::RuvanBerWorktimeHandling`: Which worktime a payroll export uses.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_RUVANBERWORKTIMEHANDLING_ROWS(ROW) \
    ROW(Assignment, 0)                                   \
    ROW(Actual, 1)                                       \
    ROW(Mixed, 2)

VANTOR_COMMON_SHARED_ENUM(RuvanBerWorktimeHandling, VANTOR_COMMON_RUVANBERWORKTIMEHANDLING_ROWS, false)
