#pragma once

#include "host/net/server/PluginDispatchHandler.h"

#include <memory>

namespace vantor {
namespace common {
class IAuthenticationService;
class ISelvaranAPIService;
class ISelvaranAPIServiceAuthorizator;
class IEntityService;
class EntityCacheService;
} // namespace common

namespace server {

// The worker-data HTTP route: HFEs post a JSON array of worker records to a path whose
// last two parts are "SelvaranAPIService" and "WorkerDataProxy", with their token in
// the "auth-token" header. The route checks the token, then decodes the records (a post
// without a valid token is answered 401 whatever its body), authorizes the caller and
// runs the service's import to its end before it answers:
//   200 code-0 envelope        the import finished
//   200 error envelope         the import failed with an API error
//   400                        a bad path, or (with a valid token) a body that is no
//                              JSON array of objects
//   401 / 403                  no valid token / refused
//   500                        the import failed otherwise
//   503                        the import was cancelled, timed out or terminated
class SelvaranAPIServiceDispatchHandler : public common::PluginDispatchHandler
{
public:
    SelvaranAPIServiceDispatchHandler(std::shared_ptr<common::IAuthenticationService> authenticationService,
                                      std::shared_ptr<common::ISelvaranAPIService> service,
                                      std::shared_ptr<common::ISelvaranAPIServiceAuthorizator> authorizator,
                                      std::shared_ptr<common::IEntityService> entityService,
                                      std::shared_ptr<common::EntityCacheService> entityCacheService);
    ~SelvaranAPIServiceDispatchHandler() override;

    bool canRouteRequest(common::PluginHttpRequest& request) override;
    void service(common::PluginHttpRequest& request, common::PluginHttpResponse& response) override;

private:
    std::shared_ptr<common::IAuthenticationService> authenticationService_;
    std::shared_ptr<common::ISelvaranAPIService> service_;
    std::shared_ptr<common::ISelvaranAPIServiceAuthorizator> authorizator_;
    std::shared_ptr<common::IEntityService> entityService_;
    std::shared_ptr<common::EntityCacheService> entityCacheService_;
};

} // namespace server
} // namespace vantor
