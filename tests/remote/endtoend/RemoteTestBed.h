#pragma once

#include "tests/backend/support/SyncTestBed.h"

#include <QString>

#include <memory>

namespace vantor {
namespace backend {
class SelvaranAPIService;
}
namespace common {
class AuthenticationService;
class ServerControlService;
} // namespace common
namespace server {
class HostServer;
class SelvaranAPIServiceDispatcher;
} // namespace server
namespace remote {
class RemoteSelvaranAPIService;
class SignalClient;
} // namespace remote

namespace host {
class SignalServer;
class ClientSessions;
} // namespace host

namespace testing {

// The host's server side on a SQLite file, over loopback HTTPS: the synchronisation
// service, its dispatcher with the plug-in's authorizator, the authentication service
// with two administrators ("admin" may write the configuration, "reader" only read
// it), the session routes and the signal channel. clientFor() logs a client in.
class RemoteTestBed : public SyncTestBed
{
public:
    static QString const password;

    explicit RemoteTestBed(int serviceRequestTimeoutMs = 3000, int pingIntervalMs = 10000);
    ~RemoteTestBed();

    struct Client {
        std::shared_ptr<common::ServerControlService> server;
        std::shared_ptr<remote::SignalClient> signalClient;
        std::shared_ptr<remote::RemoteSelvaranAPIService> proxy;
    };
    // A logged-in client with an open signal channel (login failures throw). The first
    // one makes the host's services ready: configure the installation before.
    Client clientFor(QString const& userName, bool openSignals = true);

    std::shared_ptr<backend::SelvaranAPIService> service;
    std::shared_ptr<common::AuthenticationService> authentication;
    std::shared_ptr<server::SelvaranAPIServiceDispatcher> dispatcher;
    std::unique_ptr<server::HostServer> hostServer;
    std::unique_ptr<host::ClientSessions> sessions;
    std::shared_ptr<host::SignalServer> signalServer;

private:
    bool initialized_ = false;
};

} // namespace testing
} // namespace vantor
