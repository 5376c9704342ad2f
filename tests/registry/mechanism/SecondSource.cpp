/*
 * Lets the test compare the Gadget registration instance's address from this source.
 */
#include "tests/registry/mechanism/CountedRegistration.h"

const void* countedInstanceSeenBySecondSource()
{
    return &vexo::serialization::details::__mechtest_lib_Gadget_reg_instance;
}
