#pragma once

#include "registry/records/ActivityIntervalBase.h"

namespace vantor {
namespace common {

// One element of the interval lists of a day ("intervals", "allowances"): an
// ActivityIntervalBase without data of its own, written and read with the
// base's members.
class ActivityInterval : public ActivityIntervalBase
{
public:
    ActivityInterval() = default;
};

} // namespace common
} // namespace vantor
