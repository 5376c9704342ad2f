#include "di/TypeId.h"

// A type of the same spelling as one in KeysTest.cpp, local to this unit.
namespace {
struct LocalType {};
} // namespace

ioc::internal::TypeId otherUnitLocalTypeId()
{
    return ioc::internal::typeIdOf<LocalType>();
}
