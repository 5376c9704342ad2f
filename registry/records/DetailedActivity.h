#pragma once

#include "registry/records/DetailedActivityBase.h"

namespace vantor {
namespace common {

// One element of the lists of DetailedActivitiesBase: a DetailedActivityBase
// without data of its own, written and read with the base's members.
class DetailedActivity : public DetailedActivityBase
{
public:
    DetailedActivity() = default;
};

} // namespace common
} // namespace vantor
