/*
 * Names the incompatibilities between door functions. The shared-enum macro builds the enumeration
 * and its name table from the rows.
 */
#pragma once

// `vantor::common::IncompatibilityCode`: Incompatibilities between door functions (W: warning, Ex: exclusion).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

// Values run from 0 to 14 without gaps, so each has a name. The W or Ex prefix is part of the
// name, so "InterlockKeptOpen" alone names no value.
#define VANTOR_COMMON_INCOMPATIBILITYCODE_ROWS(ROW) \
    ROW(WInterlockKeptOpen, 0)                      \
    ROW(WCountParkingKeptOpen, 1)                   \
    ROW(ExMulticardFirstcard, 2)                    \
    ROW(WABPFirstCard, 3)                           \
    ROW(WMulticardAPB, 4)                           \
    ROW(ExMulticardCountParking, 5)                 \
    ROW(ExMulticardBagcheck, 6)                     \
    ROW(ExAPBBistable, 7)                           \
    ROW(WParkingMasterlock, 8)                      \
    ROW(ExMasterlockBistable, 9)                    \
    ROW(ExDisturbBistable, 10)                      \
    ROW(ExCountParking, 11)                         \
    ROW(ExCountParkingBistable, 12)                 \
    ROW(ExBagcheckBistable, 13)                     \
    ROW(ExPatrolBistable, 14)

// This is not a flag set, so its values are never combined.
VANTOR_COMMON_SHARED_ENUM(IncompatibilityCode, VANTOR_COMMON_INCOMPATIBILITYCODE_ROWS, false)
