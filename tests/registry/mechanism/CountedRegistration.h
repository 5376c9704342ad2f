#pragma once

// A registration included by two sources of the same test program.
#include "tests/registry/mechanism/Widget.h"

VEXO_SERIALIZATION_REGISTER(CountingRegistry, FirstHandlers, mechtest, lib, Gadget)

const void* countedInstanceSeenBySecondSource();
