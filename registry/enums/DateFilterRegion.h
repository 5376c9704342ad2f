#pragma once

// `vantor::common::DateFilterRegion`: Whether a date filter reaches into the future.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_DATEFILTERREGION_ROWS(ROW) \
    ROW(PastOnly, 0)                             \
    ROW(IncludeFuture, 1)

VANTOR_COMMON_SHARED_ENUM(DateFilterRegion, VANTOR_COMMON_DATEFILTERREGION_ROWS, false)
