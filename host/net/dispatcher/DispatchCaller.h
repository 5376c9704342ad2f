#pragma once

#include "host/core/api/AuthorizationHelper.h"
#include "host/core/api/CallerContext.h"

#include <QString>

#include <experimental/optional>
#include <memory>

namespace vantor {
namespace common {
class IEntityService;
class IAuthenticationService;
} // namespace common
namespace backend {
class ICompanyAccessService;
}

namespace server {

// Who makes a remote call: the context of the session its token names and the
// administrator and group it acts as. Call within an AuthorizationHelper::CallScope
// that lasts until the call is authorised.
struct DispatchCaller {
    common::CallerContext context;
    common::AuthorizationHelper::AdminAndGroup adminAndGroup;
    // A valid session asked for a company it may not act for.
    bool companyRefused = false;

    // A company other than the session's only when the caller may act for it.
    static DispatchCaller resolve(QString const& authToken, std::experimental::optional<int> companyId,
                                  std::shared_ptr<common::IEntityService> const& entityService,
                                  common::IAuthenticationService* authenticationService,
                                  backend::ICompanyAccessService* companyAccessService);
};

} // namespace server
} // namespace vantor
