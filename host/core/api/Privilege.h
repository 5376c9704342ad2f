#pragma once

#include <QHash>
#include <QString>

#include <typeindex>

namespace vantor {
namespace common {

// A right of the host that no page stands for: its key, the name shown to
// administrators, a description and the group it is listed under. It only ever
// reaches the privilege check as a Privilege (Privilege::to), so it lives here.
struct SpecialPrivilege {
    QString key;
    QString displayName;
    QString description;
    QString group;

    static const SpecialPrivilege ViewUserPin;
    static const SpecialPrivilege IssueLicensePlate;
};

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
