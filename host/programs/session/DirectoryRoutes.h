#pragma once

#include "host/net/server/PluginDispatchHandler.h"

#include <memory>

namespace vantor {
namespace common {
class IAuthenticationService;
class IEntityService;
} // namespace common

namespace host {

// The host server's routes for what its desktop clients show beside the plug-ins'
// calls, each for the "auth-token" session's administrator:
//   POST /client/privilege  {"privilege": name} → 200 {"level": 0 none, 1 read, 2 write}
//   POST /client/directory  → 200 the users and departments (DirectoryListing's JSON),
//                           for administrators who may read the users-and-departments
//                           page; 403 "Access denied" for others
// A missing or invalid session answers 401 "Authentication required"; a body that is
// no JSON object 400 "Failed to parse JSON body."; another verb 405.
class DirectoryRoutes : public common::PluginDispatchHandler
{
public:
    DirectoryRoutes(std::shared_ptr<common::IAuthenticationService> authenticationService,
                    std::shared_ptr<common::IEntityService> entityService);
    ~DirectoryRoutes() override;

    bool canRouteRequest(common::PluginHttpRequest& request) override;
    void service(common::PluginHttpRequest& request, common::PluginHttpResponse& response) override;

private:
    std::shared_ptr<common::IAuthenticationService> authenticationService_;
    std::shared_ptr<common::IEntityService> entityService_;
};

} // namespace host
} // namespace vantor
