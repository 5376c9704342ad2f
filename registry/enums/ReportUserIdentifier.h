#pragma once

// `vantor::common::ReportUserIdentifier`: How users are identified in reports ("UserID", "ExternalID" with a capital D).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_REPORTUSERIDENTIFIER_ROWS(ROW) \
    ROW(UserID, 0)                                   \
    ROW(EmployeeNumber, 1)                           \
    ROW(TaxNumber, 2)                                \
    ROW(ExternalID, 3)

VANTOR_COMMON_SHARED_ENUM(ReportUserIdentifier, VANTOR_COMMON_REPORTUSERIDENTIFIER_ROWS, false)
