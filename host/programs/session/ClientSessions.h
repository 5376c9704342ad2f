#pragma once

#include "host/net/signal/SignalServer.h"

#include <QMap>
#include <QString>

#include <memory>

namespace vantor {
namespace common {
class AuthenticationService;
}
namespace server {
class HostServer;
class IDispatcher;
} // namespace server

namespace host {

class SessionRoutes;

// What the host server offers its clients besides the remote calls themselves: the
// session routes (log-in, log-out, cancel and terminate by request id) and the signal
// channel, which relays the dispatchers' signals and tells them when a client went away.
class ClientSessions
{
public:
    // Call before the server starts: the session routes are added to it. The server
    // must outlive this object. The signal channel listens as the options say (the host
    // server's address and certificate, plain only with a plain HTTP server).
    ClientSessions(SignalServer::Options signalOptions, std::shared_ptr<common::AuthenticationService> authenticationService,
                   server::HostServer* server, QMap<QString, std::shared_ptr<server::IDispatcher>> const& dispatchers);
    ~ClientSessions();

    ClientSessions(ClientSessions const&) = delete;
    ClientSessions& operator=(ClientSessions const&) = delete;

    // Starts the signal channel: on the address the server listens on when the server runs
    // (start the server first, so that both listen on one address of a name), else as the
    // options say; false with a reason in *error when it cannot.
    bool start(QString* error = nullptr);
    void stop();
    // Where clients open the signal channel ("wss://address:port").
    QString signalUrl() const;

    std::shared_ptr<SignalServer> signalServer() const { return signalServer_; }

private:
    server::HostServer* server_;
    std::shared_ptr<SignalServer> signalServer_;
    std::shared_ptr<SessionRoutes> routes_;
};

} // namespace host
} // namespace vantor
