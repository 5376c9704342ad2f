#pragma once

#include <QString>

namespace vantor {
namespace common {

// A right of the host that no page stands for: its key, the name shown to
// administrators, a description and the group it is listed under.
struct SpecialPrivilege {
    QString key;
    QString displayName;
    QString description;
    QString group;

    static const SpecialPrivilege ViewUserPin;
    static const SpecialPrivilege IssueLicensePlate;
};

} // namespace common
} // namespace vantor
