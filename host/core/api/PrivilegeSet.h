#pragma once

#include "host/core/api/Privilege.h"
#include "host/core/db/DatabaseEnums.h"

#include <QHash>

namespace vantor {
namespace common {

// Privileges with the access level held on each.
struct PrivilegeSet {
    QHash<Privilege, db::AdminPrivilegeAccessLevel> levels;
};

} // namespace common
} // namespace vantor
