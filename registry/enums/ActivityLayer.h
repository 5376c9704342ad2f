#pragma once

// `vantor::common::ActivityLayer`: The layers of worktime activities.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_ACTIVITYLAYER_ROWS(ROW) \
    ROW(Event, 0)                             \
    ROW(Profile, 1)                           \
    ROW(Custom, 2)                            \
    ROW(Correction, 3)                        \
    ROW(Allowance, 4)                         \
    ROW(Temporary, 5)

VANTOR_COMMON_SHARED_ENUM(ActivityLayer, VANTOR_COMMON_ACTIVITYLAYER_ROWS, false)
