#pragma once

// A host on a SQLite file with the real synchronisation service, the authentication
// service (an administrator "bob" who may save the configuration, a service token of
// the HFE "HFE-1"), the plug-in's dispatcher and worker-data route, and the host's
// HTTPS server on loopback serving both.
#include "backend/SelvaranAPIService.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/net/server/HostServer.h"
#include "server/SelvaranAPIServiceDispatchHandler.h"
#include "server/SelvaranAPIServiceDispatcher.h"
#include "tests/backend/support/SyncTestBed.h"

#include <memory>

namespace vantor {
namespace testing {

class ServerTestBed
{
public:
    // hfes: HFEs (with two doors each) in the configuration; passwordIterations: of the
    // administrator's password hash (tests keep it low).
    explicit ServerTestBed(int hfes = 0, int passwordIterations = 1000);
    ~ServerTestBed();

    SyncTestBed bed;
    std::shared_ptr<backend::SelvaranAPIService> service;
    std::shared_ptr<common::AuthenticationService> auth;
    std::shared_ptr<server::SelvaranAPIServiceDispatcher> dispatcher;
    std::shared_ptr<server::SelvaranAPIServiceDispatchHandler> route;
    std::unique_ptr<server::HostServer> server;
    QString adminToken;
    QString hfeToken;
};

} // namespace testing
} // namespace vantor
