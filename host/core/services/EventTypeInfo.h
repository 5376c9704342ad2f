#pragma once

#include <QSet>

namespace vantor {
namespace common {

// The host's event codes as the plug-in sees them.
class EventTypeInfo
{
public:
    // Card reads that let the user pass.
    static constexpr int AccessGranted = 1;
    static constexpr int AccessGrantedWithPin = 2;
    static constexpr int AccessGrantedByOperator = 3;
    // Other events of the log.
    static constexpr int AccessDenied = 10;
    static constexpr int DoorForced = 20;

    // The card-read event codes.
    static QSet<int> getValidCodes();
};

} // namespace common
} // namespace vantor
