#pragma once

// `vantor::common::RecurringHolidayTimeUnit`: The unit of recurring holidays.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_RECURRINGHOLIDAYTIMEUNIT_ROWS(ROW) \
    ROW(Year, 0)                                         \
    ROW(Month, 1)                                        \
    ROW(Week, 2)                                         \
    ROW(Day, 3)

VANTOR_COMMON_SHARED_ENUM(RecurringHolidayTimeUnit, VANTOR_COMMON_RECURRINGHOLIDAYTIMEUNIT_ROWS, false)
