#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vantor {
namespace common {
class IEntityService;
}

namespace client {

// What the users-and-departments page lists: the departments and the users with
// their department and access group. Read from the host's entities in the same
// process, or carried as JSON from the host's server to a remote client.
struct DirectoryListing {
    struct Department {
        int id = 0;
        QString name;
    };
    struct User {
        int id = 0;
        QString firstName;
        QString lastName;
        int departmentId = -1; // -1: in no department
        QString accessGroup;
        bool guest = false;
        bool active = false;
    };

    QList<Department> departments;
    QList<User> users;

    // Departments by name, users in id order.
    static DirectoryListing read(std::shared_ptr<common::IEntityService> const& entityService);

    QJsonObject toJson() const;
    // Members of the wrong type read as their defaults; elements that are no objects
    // are skipped.
    static DirectoryListing fromJson(QJsonObject const& json);
};

} // namespace client
} // namespace vantor
