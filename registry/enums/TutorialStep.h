#pragma once

// `vantor::common::TutorialStep`: The steps of the host's tutorial (value 2 has no name).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_TUTORIALSTEP_ROWS(ROW) \
    ROW(GlobalSettings, 0)                   \
    ROW(ControllerConfigurations, 1)         \
    ROW(DoorsAndMaps, 3)                     \
    ROW(AccessGroups, 4)                     \
    ROW(UsersAndDepartments, 5)              \
    ROW(AccessZones, 6)                      \
    ROW(TimeProfiles, 7)                     \
    ROW(AccessPrivileges, 8)                 \
    ROW(AccessMap, 9)

VANTOR_COMMON_SHARED_ENUM(TutorialStep, VANTOR_COMMON_TUTORIALSTEP_ROWS, false)
