#pragma once

// `vantor::common::RelativeDateFilters`: Relative date filters.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_RELATIVEDATEFILTERS_ROWS(ROW) \
    ROW(Daily, 0)                                   \
    ROW(Monthly, 1)                                 \
    ROW(Yearly, 2)                                  \
    ROW(DailyAndMonthly, 3)                         \
    ROW(MonthlyAndYearly, 4)

VANTOR_COMMON_SHARED_ENUM(RelativeDateFilters, VANTOR_COMMON_RELATIVEDATEFILTERS_ROWS, false)
