#pragma once

// `vantor::common::CardDisplayFormat`: The formats in which a card number is shown.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_CARDDISPLAYFORMAT_ROWS(ROW) \
    ROW(F6h10d, 0)                                \
    ROW(F2h10d4h10d, 1)                           \
    ROW(F8h10d, 2)                                \
    ROW(F4h10d4h10d, 3)                           \
    ROW(F12h15d, 4)                               \
    ROW(F16h20d, 5)                               \
    ROW(F6h8d, 6)

VANTOR_COMMON_SHARED_ENUM(CardDisplayFormat, VANTOR_COMMON_CARDDISPLAYFORMAT_ROWS, false)
