#pragma once

#include "host/net/server/PluginDispatchHandler.h"

#include <QString>

#include <functional>
#include <memory>

namespace vantor {
namespace common {
class AuthenticationService;
class LoginThrottle;
}
namespace server {
class HostServer;
}

namespace host {

class SignalServer;

// The host server's own routes for its clients' sessions and calls:
//   POST /session/login      {"userName", "password", "companyId"} → 200 {"token", "expiry"
//                            (ISO 8601 with the offset from UTC), "signalUrl"}: a session
//                            acting for the company ("companyId" absent: -1, every
//                            company), when the administrator may act
//                            for it (CompanyAccessService, the rule the calls follow);
//                            401 "Authentication failed" for a wrong password and as well
//                            for a right one for a company the administrator may not act
//                            for (the same answer and log line, a failure of the address
//                            alike); a "companyId" that is no whole number from -1 to the
//                            largest int 400 "Bad request: companyId must be a whole
//                            number, -1 or more." before any check; a body over 64 KiB (more than
//                            any log-in) 413 "Payload too large." before it is parsed;
//                            429 "Too many log-in attempts." with "Retry-After" (seconds)
//                            without a password check while the peer's address is slowed
//                            (LoginThrottle), logged at most once a minute per address;
//                            503 "Too many log-ins waiting." with "Retry-After: 1" at once,
//                            without a check and not counted as a failure, when the line
//                            of password checks is full of log-ins placed no later than
//                            this one (PasswordCheckGate; the places are LoginThrottle's)
//   POST /session/logout     ends the "auth-token" session: its pending calls are
//                            terminated, its signal sockets closed → 200 {}
//   POST /tasks/cancel       {"service"} with "auth-token" and "request-id": cancels that
//   POST /tasks/terminate    pending call of the caller's own (other tokens' calls are
//                            out of reach) → 200 {}; 404 "Service not found"
// A missing or invalid session answers 401 "Authentication required" before the body is
// read; a body that is no JSON object 400 "Failed to parse JSON body."; another verb
// 405. Passwords and tokens are never logged.
class SessionRoutes : public common::PluginDispatchHandler
{
public:
    // throttle: the log-ins' per-address slowing (null: one of its own on the real clock).
    SessionRoutes(std::shared_ptr<common::AuthenticationService> authenticationService, server::HostServer* server,
                  std::shared_ptr<SignalServer> signalServer,
                  std::shared_ptr<common::LoginThrottle> throttle = nullptr);
    ~SessionRoutes() override;

    bool canRouteRequest(common::PluginHttpRequest& request) override;
    void service(common::PluginHttpRequest& request, common::PluginHttpResponse& response) override;

private:
    void login(common::PluginHttpRequest const& request, common::PluginHttpResponse& response);
    void logout(QString const& token, common::PluginHttpResponse& response);
    void endTask(common::PluginHttpRequest const& request, QString const& token, bool terminate,
                 common::PluginHttpResponse& response);

    std::shared_ptr<common::AuthenticationService> authenticationService_;
    server::HostServer* server_;
    std::shared_ptr<SignalServer> signalServer_;
    std::shared_ptr<common::LoginThrottle> throttle_;
};

} // namespace host
} // namespace vantor
