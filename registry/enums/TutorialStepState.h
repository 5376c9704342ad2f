#pragma once

// `vantor::common::TutorialStepState`: The state of one tutorial step.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_TUTORIALSTEPSTATE_ROWS(ROW) \
    ROW(NotDone, 0)                               \
    ROW(Done, 1)                                  \
    ROW(Current, 2)                               \
    ROW(Skipped, 3)

VANTOR_COMMON_SHARED_ENUM(TutorialStepState, VANTOR_COMMON_TUTORIALSTEPSTATE_ROWS, false)
