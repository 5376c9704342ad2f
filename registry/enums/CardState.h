#pragma once

// `vantor::common::CardState`: Card states ("Unknown" is a state, not the absence of one).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_CARDSTATE_ROWS(ROW) \
    ROW(All, 0)                           \
    ROW(Active, 1)                        \
    ROW(Inactive, 2)                      \
    ROW(Lost, 3)                          \
    ROW(Known, 4)                         \
    ROW(Unknown, 5)

VANTOR_COMMON_SHARED_ENUM(CardState, VANTOR_COMMON_CARDSTATE_ROWS, false)
