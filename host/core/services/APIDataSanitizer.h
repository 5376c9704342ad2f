#pragma once

#include "host/core/api/PrivilegeSet.h"
#include "host/core/entity/AdminGroup.h"
#include "host/core/entity/Administrator.h"

#include <experimental/optional>
#include <memory>

namespace vantor {
namespace backend {

// Prepares a reply of the API for the administrator it goes to. Data read for a caller
// who is no administrator of the host never leaves: the reply is emptied.
class APIDataSanitizer
{
public:
    template <typename Response>
    static Response& prepareForAPI(Response& response, std::shared_ptr<db::Administrator> const& administrator,
                                   std::shared_ptr<db::AdminGroup> const& adminGroup,
                                   std::experimental::optional<common::PrivilegeSet> const& privileges)
    {
        if (!mayReceiveData(administrator, adminGroup, privileges))
            response = Response();
        return response;
    }

    static bool mayReceiveData(std::shared_ptr<db::Administrator> const& administrator,
                               std::shared_ptr<db::AdminGroup> const& adminGroup,
                               std::experimental::optional<common::PrivilegeSet> const& privileges);
};

} // namespace backend
} // namespace vantor
