/*
 * Defines the host's two fixed special privileges. Privilege::to turns each key into a privilege
 * name after "special:". The display name, description and group are the texts listed for
 * administrators.
 */
#include "host/api/SpecialPrivilege.h"

namespace vantor {
namespace common {

const SpecialPrivilege SpecialPrivilege::ViewUserPin{QStringLiteral("ViewUserPin"), QStringLiteral("View PIN codes"),
                                                     QStringLiteral("Shows the PIN codes of users."),
                                                     QStringLiteral("Users")};
const SpecialPrivilege SpecialPrivilege::IssueLicensePlate{
    QStringLiteral("IssueLicensePlate"), QStringLiteral("Issue licence plates"),
    QStringLiteral("Records licence plates when publishing cards."), QStringLiteral("Cards")};

} // namespace common
} // namespace vantor
