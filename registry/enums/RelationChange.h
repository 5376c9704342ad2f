#pragma once

// `vantor::common::RelationChange`: Kinds of change to a relation (flag set; no zero name).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_RELATIONCHANGE_ROWS(ROW) \
    ROW(Linked, 1)                             \
    ROW(Unlinked, 2)                           \
    ROW(Any, 3)                                \
    ROW(HistoricChanged, 4)

VANTOR_COMMON_SHARED_ENUM(RelationChange, VANTOR_COMMON_RELATIONCHANGE_ROWS, true)
