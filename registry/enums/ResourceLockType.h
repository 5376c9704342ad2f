#pragma once

// `vantor::common::ResourceLockType`: Kinds of resource lock (value 0 has no name).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_RESOURCELOCKTYPE_ROWS(ROW) \
    ROW(Read, 1)                                 \
    ROW(Write, 2)

VANTOR_COMMON_SHARED_ENUM(ResourceLockType, VANTOR_COMMON_RESOURCELOCKTYPE_ROWS, false)
