#pragma once

// `vantor::common::ReportDocumentCount`: How many documents a report run produces.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_REPORTDOCUMENTCOUNT_ROWS(ROW) \
    ROW(Multiple, 0)                                \
    ROW(SingleTabbed, 1)                            \
    ROW(SingleMerged, 2)

VANTOR_COMMON_SHARED_ENUM(ReportDocumentCount, VANTOR_COMMON_REPORTDOCUMENTCOUNT_ROWS, false)
