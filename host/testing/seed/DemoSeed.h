#pragma once

#include "host/core/db/DatabaseEnums.h"

#include <QString>

#include <memory>

namespace vantor {
namespace common {
class AuthenticationService;
class IEntityService;
} // namespace common

namespace host {

// The demo database: what the client, its pictures and the tests show. Doors (three
// turnstile gates with readers and an office door), access groups, departments,
// workers and visitors, visitor-reason categories, two HFEs with their gates and the
// plug-in's configuration; then the card-publishing dialog's data (CardSeed).
class DemoSeed
{
public:
    // Seeds an empty database in one transaction. A database that already holds
    // users, doors or HFEs is left as it is: false.
    static bool seed(std::shared_ptr<common::IEntityService> const& entityService);

    // An administrator (a new password for an existing one) in the group
    // "Selvaran administrators" (level Write) or "Selvaran readers" (another level),
    // which holds that level on the users-and-departments page and acts for every
    // company.
    static void addAdministrator(std::shared_ptr<common::IEntityService> const& entityService,
                                 common::AuthenticationService& authenticationService, QString const& userName,
                                 QString const& password,
                                 db::AdminPrivilegeAccessLevel level = db::AdminPrivilegeAccessLevel::Write);
};

} // namespace host
} // namespace vantor
