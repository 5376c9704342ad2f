#pragma once

// `vantor::common::AdminAccessLevel`: The pages an administrator may use (flag set).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_ADMINACCESSLEVEL_ROWS(ROW) \
    ROW(None, 0)                                 \
    ROW(CalendarPage, 1)                         \
    ROW(WorktimeProfilesPage, 2)                 \
    ROW(BasicReportsPage, 4)

VANTOR_COMMON_SHARED_ENUM(AdminAccessLevel, VANTOR_COMMON_ADMINACCESSLEVEL_ROWS, true)
