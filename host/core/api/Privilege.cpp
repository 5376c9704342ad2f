/*
 * Defines the two special privileges and builds Privilege names, either from a page interface's
 * demangled type name or as "special:" plus a special privilege's key.
 */
#include "host/core/api/Privilege.h"

#include <cereal/details/util.hpp>

namespace vantor {
namespace common {

const SpecialPrivilege SpecialPrivilege::ViewUserPin{QStringLiteral("ViewUserPin"), QStringLiteral("View PIN codes"),
                                                     QStringLiteral("Shows the PIN codes of users."),
                                                     QStringLiteral("Users")};
const SpecialPrivilege SpecialPrivilege::IssueLicensePlate{
    QStringLiteral("IssueLicensePlate"), QStringLiteral("Issue licence plates"),
    QStringLiteral("Records licence plates when publishing cards."), QStringLiteral("Cards")};

Privilege::Privilege(std::type_index page)
{
    // The demangled qualified name; MSVC's "class " / "struct " prefixes dropped.
    QString name = QString::fromStdString(cereal::util::demangle(page.name()));
    // For example, "class vantor::common::IUploadPage" becomes "vantor::common::IUploadPage"; a
    // name without either prefix stays as it is.
    for (auto prefix : {QStringLiteral("class "), QStringLiteral("struct ")})
        if (name.startsWith(prefix))
            name = name.mid(prefix.size());
    name_ = name;
}

Privilege Privilege::to(SpecialPrivilege const& special)
{
    // ViewUserPin gives the name "special:ViewUserPin".
    return fromName(QStringLiteral("special:") + special.key);
}

Privilege Privilege::fromName(QString const& name)
{
    // The text is not checked: any name gives a Privilege that compares by that text alone.
    Privilege privilege;
    privilege.name_ = name;
    return privilege;
}

} // namespace common
} // namespace vantor
