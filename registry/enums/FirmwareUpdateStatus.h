#pragma once

// `vantor::common::FirmwareUpdateStatus`: The state of a firmware update.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_FIRMWAREUPDATESTATUS_ROWS(ROW) \
    ROW(InProgress, 0)                               \
    ROW(Finished, 1)                                 \
    ROW(Failed, 2)

VANTOR_COMMON_SHARED_ENUM(FirmwareUpdateStatus, VANTOR_COMMON_FIRMWAREUPDATESTATUS_ROWS, false)
