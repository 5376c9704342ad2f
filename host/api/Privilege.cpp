/*
 * Builds privileges by name: from a page type's demangled qualified name, from a special privilege
 * as "special:" plus its key, or from a stored name as it stands. Equality and hashing compare
 * only that name.
 */
#include "host/api/Privilege.h"

#include <cereal/details/util.hpp>

namespace vantor {
namespace common {

Privilege::Privilege(std::type_index page)
{
    // The demangled qualified name; MSVC's "class " / "struct " prefixes dropped.
    QString name = QString::fromStdString(cereal::util::demangle(page.name()));
    // The prefixes are checked in order and each is removed once, so "class
    // vantor::common::IUsersAndDepartmentsPage" gives "vantor::common::IUsersAndDepartmentsPage".
    for (auto prefix : {QStringLiteral("class "), QStringLiteral("struct ")})
        if (name.startsWith(prefix))
            name = name.mid(prefix.size());
    name_ = name;
}

Privilege Privilege::to(SpecialPrivilege const& special)
{
    // For example, ViewUserPin gives "special:ViewUserPin".
    return fromName(QStringLiteral("special:") + special.key);
}

Privilege Privilege::fromName(QString const& name)
{
    Privilege privilege;
    privilege.name_ = name;
    return privilege;
}

} // namespace common
} // namespace vantor
