#pragma once

// `vantor::common::BatchEmailType`: The kinds of e-mail sent in batches.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_BATCHEMAILTYPE_ROWS(ROW) \
    ROW(WorktimeRequestApproval, 0)            \
    ROW(OrmbachNotification, 1)

VANTOR_COMMON_SHARED_ENUM(BatchEmailType, VANTOR_COMMON_BATCHEMAILTYPE_ROWS, false)
