#pragma once

// `vantor::common::TerminalIdleSetup`: What a terminal shows while idle.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_TERMINALIDLESETUP_ROWS(ROW) \
    ROW(Logo, 0)                                  \
    ROW(StockImageSlide, 1)                       \
    ROW(CustomImageSlide, 2)

VANTOR_COMMON_SHARED_ENUM(TerminalIdleSetup, VANTOR_COMMON_TERMINALIDLESETUP_ROWS, false)
