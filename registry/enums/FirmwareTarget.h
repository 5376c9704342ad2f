#pragma once

// `vantor::common::FirmwareTarget`: The processors a firmware image is for.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_FIRMWARETARGET_ROWS(ROW) \
    ROW(MainCPU, 0)                            \
    ROW(CoCPU, 1)

VANTOR_COMMON_SHARED_ENUM(FirmwareTarget, VANTOR_COMMON_FIRMWARETARGET_ROWS, false)
