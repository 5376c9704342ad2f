#pragma once

// `vantor::common::ReportLevel`: The data level a report works on.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_REPORTLEVEL_ROWS(ROW) \
    ROW(None, 0)                            \
    ROW(Raw, 1)                             \
    ROW(Accepted, 2)                        \
    ROW(Attendance, 3)

VANTOR_COMMON_SHARED_ENUM(ReportLevel, VANTOR_COMMON_REPORTLEVEL_ROWS, false)
