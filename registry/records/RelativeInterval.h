#pragma once

#include "registry/records/RelativeIntervalBase.h"

namespace vantor {
namespace common {

// A report period as the host handles it: a RelativeIntervalBase without
// further data. A default period is absolute (its dates are given apart).
class RelativeInterval : public RelativeIntervalBase
{
public:
    RelativeInterval() = default;
    explicit RelativeInterval(RelativeIntervals interval) { interval_ = interval; }
};

} // namespace common
} // namespace vantor
