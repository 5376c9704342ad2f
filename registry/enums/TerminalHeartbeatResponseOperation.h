#pragma once

// `vantor::common::TerminalHeartbeatResponseOperation`: Operations a heartbeat response asks of a terminal.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_TERMINALHEARTBEATRESPONSEOPERATION_ROWS(ROW) \
    ROW(GetLog, 0)                                                 \
    ROW(GetStatus, 1)                                              \
    ROW(UpdateFirmware, 2)                                         \
    ROW(RebootDevice, 3)                                           \
    ROW(ResetDatabase, 4)                                          \
    ROW(ResetAndUpload, 5)                                         \
    ROW(SystemPasswordChanged, 6)

VANTOR_COMMON_SHARED_ENUM(TerminalHeartbeatResponseOperation, VANTOR_COMMON_TERMINALHEARTBEATRESPONSEOPERATION_ROWS, false)
