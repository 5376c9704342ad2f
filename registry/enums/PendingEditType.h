#pragma once

// `vantor::common::PendingEditType`: The kind of a pending edit.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_PENDINGEDITTYPE_ROWS(ROW) \
    ROW(Deleted, 0)                             \
    ROW(New, 1)

VANTOR_COMMON_SHARED_ENUM(PendingEditType, VANTOR_COMMON_PENDINGEDITTYPE_ROWS, false)
