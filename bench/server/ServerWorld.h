#pragma once

// A host on a SQLite file with the real synchronisation service, the authentication
// service, the plug-in's dispatcher and worker-data route, and the host's HTTPS server
// on loopback serving both (plus a trivial route answering 200).
#include "backend/SelvaranAPIService.h"
#include "host/auth/AuthenticationService.h"
#include "host/server/HostServer.h"
#include "server/SelvaranAPIServiceDispatchHandler.h"
#include "server/SelvaranAPIServiceDispatcher.h"
#include "tests/backend/support/SyncTestBed.h"

#include <memory>

namespace benchserver {

class ServerWorld
{
public:
    ServerWorld();
    ~ServerWorld();

    vantor::testing::SyncTestBed bed;
    std::shared_ptr<vantor::backend::SelvaranAPIService> service;
    std::shared_ptr<vantor::common::AuthenticationService> auth;
    std::shared_ptr<vantor::server::SelvaranAPIServiceDispatcher> dispatcher;
    std::shared_ptr<vantor::server::SelvaranAPIServiceDispatchHandler> route;
    std::unique_ptr<vantor::server::HostServer> server;
    QString adminToken;
    QString hfeToken;
};

// Runs the benchmarks on a thread of their own (as the server's request threads run)
// while the main thread serves Qt's events.
int runBenchmarks(int argc, char** argv);

} // namespace benchserver
