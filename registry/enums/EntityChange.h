#pragma once

// `vantor::common::EntityChange`: Kinds of change to an entity (flag set; no zero name).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_ENTITYCHANGE_ROWS(ROW) \
    ROW(Persisted, 1)                        \
    ROW(Updated, 2)                          \
    ROW(Removing, 4)                         \
    ROW(Removed, 8)                          \
    ROW(PersistedOrUpdated, 3)               \
    ROW(AnyCompleted, 11)                    \
    ROW(Any, 15)                             \
    ROW(HistoricChanged, 16)

VANTOR_COMMON_SHARED_ENUM(EntityChange, VANTOR_COMMON_ENTITYCHANGE_ROWS, true)
