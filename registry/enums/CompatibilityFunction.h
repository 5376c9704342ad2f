#pragma once

// `vantor::common::CompatibilityFunction`: Door functions checked for compatibility ("Bistabil" is the stored spelling).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_COMPATIBILITYFUNCTION_ROWS(ROW) \
    ROW(DoorProfile, 0)                               \
    ROW(FirstCard, 1)                                 \
    ROW(MultiCard, 2)                                 \
    ROW(AntiPassback, 3)                              \
    ROW(Interlock, 4)                                 \
    ROW(Masterlock, 5)                                \
    ROW(DoNotDisturb, 6)                              \
    ROW(HeadcountLimit, 7)                            \
    ROW(Parking, 8)                                   \
    ROW(Patrol, 9)                                    \
    ROW(Bistabil, 10)                                 \
    ROW(Bagcheck, 11)

VANTOR_COMMON_SHARED_ENUM(CompatibilityFunction, VANTOR_COMMON_COMPATIBILITYFUNCTION_ROWS, false)
