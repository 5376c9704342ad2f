#pragma once

// `vantor::common::SelvaranImportStatus`: The plug-in's own outcome of an import.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_SELVARANIMPORTSTATUS_ROWS(ROW) \
    ROW(Ok, 0)                                       \
    ROW(FileNotFound, 1)                             \
    ROW(FileNotReadable, 2)                          \
    ROW(ParseError, 3)                               \
    ROW(ConfigError, 4)

VANTOR_COMMON_SHARED_ENUM(SelvaranImportStatus, VANTOR_COMMON_SELVARANIMPORTSTATUS_ROWS, false)
