/*
 * Decides whether an API reply may carry data: only a non-null administrator counts, and the group
 * and privileges are not consulted.
 */
#include "host/core/services/APIDataSanitizer.h"

namespace vantor {
namespace backend {

bool APIDataSanitizer::mayReceiveData(std::shared_ptr<db::Administrator> const& administrator,
                                      std::shared_ptr<db::AdminGroup> const&,
                                      std::experimental::optional<common::PrivilegeSet> const&)
{
    return administrator != nullptr;
}

} // namespace backend
} // namespace vantor
