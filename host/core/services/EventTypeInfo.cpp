/*
 * Lists the three granted event codes; denied and forced codes are left out.
 */
#include "host/core/services/EventTypeInfo.h"

namespace vantor {
namespace common {

QSet<int> EventTypeInfo::getValidCodes()
{
    return {AccessGranted, AccessGrantedWithPin, AccessGrantedByOperator};
}

} // namespace common
} // namespace vantor
