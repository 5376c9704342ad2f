/*
 * Names the report periods counted from today, as an enumeration and name table built by the
 * shared-enum macro.
 */
#pragma once

// `vantor::common::RelativeIntervals`: Report periods relative to today.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

// Values run from 0 to 12 without gaps, so every value in that range has a name and reads back as
// itself.
#define VANTOR_COMMON_RELATIVEINTERVALS_ROWS(ROW) \
    ROW(Absolute, 0)                              \
    ROW(Yesterday, 1)                             \
    ROW(Today, 2)                                 \
    ROW(ThisMonth, 3)                             \
    ROW(LastMonth, 4)                             \
    ROW(Last30Days, 5)                            \
    ROW(Next30Days, 6)                            \
    ROW(NextMonth, 7)                             \
    ROW(ThisYear, 8)                              \
    ROW(LastYear, 9)                              \
    ROW(NextYear, 10)                             \
    ROW(Last7Days, 11)                            \
    ROW(Next7Days, 12)

// Absolute (0) is the value written for a variant that does not hold this type.
VANTOR_COMMON_SHARED_ENUM(RelativeIntervals, VANTOR_COMMON_RELATIVEINTERVALS_ROWS, false)
