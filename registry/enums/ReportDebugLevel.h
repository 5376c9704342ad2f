#pragma once

// `vantor::common::ReportDebugLevel`: Debugging of report runs.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_REPORTDEBUGLEVEL_ROWS(ROW) \
    ROW(None, 0)                                 \
    ROW(AtFinalization, 1)                       \
    ROW(StepByStep, 2)

VANTOR_COMMON_SHARED_ENUM(ReportDebugLevel, VANTOR_COMMON_REPORTDEBUGLEVEL_ROWS, false)
