#pragma once

#include "host/api/SpecialPrivilege.h"

#include <QHash>
#include <QString>

#include <typeindex>

namespace vantor {
namespace common {

// A right of an administrator, named by the host page interface it guards (the
// interface's qualified name, e.g. "vantor::common::IUsersAndDepartmentsPage") or by
// a special privilege ("special:" and its key). The name is what the privilege table
// stores.
class Privilege
{
public:
    explicit Privilege(std::type_index page);
    static Privilege to(SpecialPrivilege const& special);
    static Privilege fromName(QString const& name);

    QString const& name() const { return name_; }

    bool operator==(Privilege const& other) const { return name_ == other.name_; }
    bool operator!=(Privilege const& other) const { return name_ != other.name_; }

private:
    Privilege() = default;
    QString name_;
};

inline uint qHash(Privilege const& privilege, uint seed = 0)
{
    return qHash(privilege.name(), seed);
}

} // namespace common
} // namespace vantor
