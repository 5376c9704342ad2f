#pragma once

// `vantor::common::ConnectionMode`: How a client connects to the server ("None" is the last value, not 0).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_CONNECTIONMODE_ROWS(ROW) \
    ROW(Http, 0)                               \
    ROW(Https, 1)                              \
    ROW(HttpsSelfSigned, 2)                    \
    ROW(HttpsInternal, 3)                      \
    ROW(None, 4)

VANTOR_COMMON_SHARED_ENUM(ConnectionMode, VANTOR_COMMON_CONNECTIONMODE_ROWS, false)
