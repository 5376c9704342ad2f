/*
 * Builds the identity a remote call runs under: the session context named by its token, a
 * requested company put in place only when the access service allows it, and the administrator and
 * group looked up for that user and company.
 */
#include "host/net/dispatcher/DispatchCaller.h"

#include "host/core/services/ICompanyAccessService.h"
#include "host/net/auth/IAuthenticationService.h"

namespace vantor {
namespace server {

DispatchCaller DispatchCaller::resolve(QString const& authToken, std::experimental::optional<int> companyId,
                                       std::shared_ptr<common::IEntityService> const& entityService,
                                       common::IAuthenticationService* authenticationService,
                                       backend::ICompanyAccessService* companyAccessService)
{
    // Without an authentication service the context holds only the token as it came, with no
    // session resolved from it.
    DispatchCaller caller;
    if (authenticationService)
        caller.context = authenticationService->getCallerContext(authToken);
    else
        caller.context.token = authToken;
    // A company equal to the session's needs no check. An invalid session never gets the switch,
    // yet keeps companyRefused false, so the flag marks only valid sessions asking for a company
    // they may not act for.
    if (companyId && *companyId != caller.context.companyId) {
        if (caller.context.isValid() && companyAccessService &&
            companyAccessService->canAccessCompany(caller.context, *companyId))
            caller.context.companyId = *companyId;
        else
            caller.companyRefused = caller.context.isValid();
    }
    caller.adminAndGroup = common::AuthorizationHelper::getAdminAndGroup<false>(entityService, caller.context.userName,
                                                                               caller.context.companyId);
    return caller;
}

} // namespace server
} // namespace vantor
