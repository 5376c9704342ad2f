#pragma once

// `vantor::common::CompatibilityMode`: How an incompatibility between door functions is treated.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_COMPATIBILITYMODE_ROWS(ROW) \
    ROW(Enabled, 0)                               \
    ROW(Warning, 1)                               \
    ROW(Exclusion, 2)

VANTOR_COMMON_SHARED_ENUM(CompatibilityMode, VANTOR_COMMON_COMPATIBILITYMODE_ROWS, false)
