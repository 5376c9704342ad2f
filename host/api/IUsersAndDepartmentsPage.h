#pragma once

namespace vantor {
namespace common {

// The host client's users-and-departments page. Its type names the privilege that
// guards the page (and the plug-in's configuration).
class IUsersAndDepartmentsPage
{
public:
    virtual ~IUsersAndDepartmentsPage() = default;
};

} // namespace common
} // namespace vantor
