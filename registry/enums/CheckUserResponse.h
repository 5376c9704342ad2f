#pragma once

// `vantor::common::CheckUserResponse`: The outcome of checking a user.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_CHECKUSERRESPONSE_ROWS(ROW) \
    ROW(NoProblem, 0)                             \
    ROW(AnotherCompany, 1)                        \
    ROW(Deleted, 2)                               \
    ROW(NotExists, 3)

VANTOR_COMMON_SHARED_ENUM(CheckUserResponse, VANTOR_COMMON_CHECKUSERRESPONSE_ROWS, false)
