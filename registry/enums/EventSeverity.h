#pragma once

// `vantor::common::EventSeverity`: The severity class of an event.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_EVENTSEVERITY_ROWS(ROW) \
    ROW(General, 0)                           \
    ROW(Alert, 1)                             \
    ROW(Critical, 2)                          \
    ROW(Warning, 3)                           \
    ROW(Grant, 4)                             \
    ROW(System, 5)                            \
    ROW(Unknown, 6)

VANTOR_COMMON_SHARED_ENUM(EventSeverity, VANTOR_COMMON_EVENTSEVERITY_ROWS, false)
