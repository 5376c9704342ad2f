/*
 * Builds the users-and-departments listing from entity data and moves it to and from JSON. read
 * walks every department once to note which department lists each user, sorts the departments by
 * name, then makes one row per user with that department id, or -1 when no department lists the
 * user. toJson and fromJson use the same member names, so a listing written by one reads back with
 * the other.
 */
#include "host/client/ui/DirectoryListing.h"

#include "host/core/entity/Entities.h"
#include "host/core/services/IEntityService.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace vantor {
namespace client {

DirectoryListing DirectoryListing::read(std::shared_ptr<common::IEntityService> const& entityService)
{
    DirectoryListing listing;
    // No service gives an empty listing, not an error.
    if (!entityService)
        return listing;
    QHash<int, int> departmentOfUser;
    for (auto const& department : entityService->getAll<db::Department>()) {
        listing.departments.append({department->getId(), department->getName()});
        // If two departments list the same user, the later insert replaces the earlier, so the
        // user ends up under the department read last.
        for (auto const& user : department->getUsers())
            if (user)
                departmentOfUser.insert(user->getId(), department->getId());
    }
    // Stable, so departments whose names compare equal keep the order the service gave.
    std::stable_sort(listing.departments.begin(), listing.departments.end(),
                     [](Department const& a, Department const& b) {
                         return QString::localeAwareCompare(a.name, b.name) < 0;
                     });
    for (auto const& user : entityService->getAll<db::User>()) {
        User row;
        row.id = user->getId();
        row.firstName = user->getFirstName();
        row.lastName = user->getLastName();
        // Example: user 7 listed by department 3 gets 3; user 8 listed by none gets -1, which the
        // page shows under No department.
        row.departmentId = departmentOfUser.value(row.id, -1);
        // A user without an access group keeps an empty group name.
        if (auto group = user->getAccessGroup())
            row.accessGroup = group->getName();
        row.guest = user->getIsGuest();
        row.active = user->getIsActive();
        listing.users.append(row);
    }
    return listing;
}

QJsonObject DirectoryListing::toJson() const
{
    QJsonArray departmentArray;
    for (auto const& department : departments)
        departmentArray.append(QJsonObject{{QStringLiteral("id"), department.id},
                                           {QStringLiteral("name"), department.name}});
    QJsonArray userArray;
    for (auto const& user : users)
        userArray.append(QJsonObject{{QStringLiteral("id"), user.id},
                                     {QStringLiteral("firstName"), user.firstName},
                                     {QStringLiteral("lastName"), user.lastName},
                                     {QStringLiteral("departmentId"), user.departmentId},
                                     {QStringLiteral("accessGroup"), user.accessGroup},
                                     {QStringLiteral("guest"), user.guest},
                                     {QStringLiteral("active"), user.active}});
    return QJsonObject{{QStringLiteral("departments"), departmentArray}, {QStringLiteral("users"), userArray}};
}

DirectoryListing DirectoryListing::fromJson(QJsonObject const& json)
{
    DirectoryListing listing;
    // A missing or non-array departments member yields no departments, and the same holds for
    // users below.
    for (auto const& value : json.value(QStringLiteral("departments")).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        listing.departments.append(
            {object.value(QStringLiteral("id")).toInt(), object.value(QStringLiteral("name")).toString()});
    }
    for (auto const& value : json.value(QStringLiteral("users")).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        User user;
        user.id = object.value(QStringLiteral("id")).toInt();
        user.firstName = object.value(QStringLiteral("firstName")).toString();
        user.lastName = object.value(QStringLiteral("lastName")).toString();
        // A missing departmentId reads as -1, in no department, while a missing id reads as 0.
        user.departmentId = object.value(QStringLiteral("departmentId")).toInt(-1);
        user.accessGroup = object.value(QStringLiteral("accessGroup")).toString();
        user.guest = object.value(QStringLiteral("guest")).toBool();
        user.active = object.value(QStringLiteral("active")).toBool();
        listing.users.append(user);
    }
    return listing;
}

} // namespace client
} // namespace vantor
