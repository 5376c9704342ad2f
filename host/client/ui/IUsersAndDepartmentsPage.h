#pragma once

#include "host/client/ui/IPageBase.h"

namespace vantor {
namespace common {

// The host client's users-and-departments page. Its type names the privilege that
// guards the page (and the plug-in's configuration).
class IUsersAndDepartmentsPage : public virtual IPageBase
{
public:
    ~IUsersAndDepartmentsPage() override;

    std::type_index getComponentType() const override { return typeid(IUsersAndDepartmentsPage); }
};

} // namespace common
} // namespace vantor
