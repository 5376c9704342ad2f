#pragma once

// `vantor::common::TerminalFirmwareTarget`: The parts of a terminal's firmware.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_TERMINALFIRMWARETARGET_ROWS(ROW) \
    ROW(Application, 0)                                \
    ROW(Extension, 1)

VANTOR_COMMON_SHARED_ENUM(TerminalFirmwareTarget, VANTOR_COMMON_TERMINALFIRMWARETARGET_ROWS, false)
